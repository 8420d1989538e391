#pragma once

#include <functional>
#include <string>

#include <QApplication>

// The application object with a last-resort handler: an exception that escapes
// an event handler goes to the handler instead of ending the program.
class TApplicationEx : public QApplication
{
    Q_OBJECT

public:
    using TErrorHandler = std::function<void(const std::string& message)>;

    TApplicationEx(int& argc, char** argv);

    // Without a handler, exceptions pass on as they would without this class.
    static void SetErrorHandler(TErrorHandler handler);
    static bool HasErrorHandler();

    bool notify(QObject* receiver, QEvent* event) override;
};
