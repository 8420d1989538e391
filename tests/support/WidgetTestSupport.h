#pragma once

#include <functional>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QTimer>

// Makes the program's application object; WidgetTestApp calls it once.
using TTestAppFactory = QApplication* (*)(int& argc, char** argv);

// One widget application for the whole test program, offscreen unless a platform
// is set. With privateHome the program folder ($ORVO_HOME) is a temporary folder
// of its own, so that files the program keeps beside itself stay out of the tree.
QApplication& WidgetTestApp(const char* programName, bool privateHome, TTestAppFactory make = nullptr);
// That private folder (empty when the application was made without one).
std::string WidgetTestHome();

// Once the next modal dialog of type T is up, runs body on it inside its own event loop.
template <class T> void WhenModal(const std::function<void(T&)>& body)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, body] {
        auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        timer->stop();
        timer->deleteLater();
        body(*dlg);
    });
    timer->start();
}

// WhenModal, then open() shows the dialog modally; whatever body leaves open is closed.
template <class T> void RunModal(const std::function<void()>& open, const std::function<void(T&)>& body)
{
    WhenModal<T>([body](T& dlg) {
        body(dlg);
        if (dlg.isVisible())
            static_cast<QDialog&>(dlg).done(QDialog::Rejected);
    });
    open();
}
