/*
 * Sends exceptions thrown while an event is delivered to one process-wide handler, which is kept
 * in a function-local static set by SetErrorHandler. notify catches the exception, passes its
 * message to the handler and reports the event as unhandled.
 */
#include "ApplicationEx.h"

#include <exception>
#include <utility>

namespace {

TApplicationEx::TErrorHandler& Handler()
{
    static TApplicationEx::TErrorHandler handler;
    return handler;
}

} // namespace

TApplicationEx::TApplicationEx(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

void TApplicationEx::SetErrorHandler(TErrorHandler handler)
{
    Handler() = std::move(handler);
}

bool TApplicationEx::HasErrorHandler()
{
    return static_cast<bool>(Handler());
}

bool TApplicationEx::notify(QObject* receiver, QEvent* event)
{
    // With no handler, delivery runs outside any try block, so an exception travels on unchanged.
    if (!Handler())
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Handler()(e.what());
    } catch (...) {
        Handler()("unknown exception");
    }
    return false;
}
