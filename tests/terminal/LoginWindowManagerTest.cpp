// The frameless login window under a real X server with a window manager, over
// several starts: its pop-up list opens inside it, and a drag moves it exactly as
// far as the mouse went. Positions are read from the X server, not from Qt, so a
// window that believes itself elsewhere is caught.
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include "QtTestSupport.h"
#include "session/AppDM.h"
#include "terminal/frmLoginX.h"

namespace {

constexpr int kStarts = 5;
constexpr int kDrag = 20;

// An X server of its own and a window manager on it, for the whole program.
class TXSession
{
public:
    // False with the reason when no X server or window manager can run here.
    bool Start(std::string& why)
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                why = std::string(tool) + " is not installed (scripts/setup.sh installs it)";
                return false;
            }
        }
        for (int n = 170; n < 200 && m_display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            qint64 pid = 0;
            const QString display = QStringLiteral(":%1").arg(n);
            if (!QProcess::startDetached(QStringLiteral("Xvfb"),
                                         {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")},
                                         QString(), &pid))
                continue;
            m_xvfb = pid;
            if (WaitForFile(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                m_display = display;
            else
                Stop(m_xvfb);
        }
        if (m_display.isEmpty()) {
            why = "Xvfb did not start";
            return false;
        }
        setenv("DISPLAY", m_display.toLatin1().constData(), 1);
        qint64 pid = 0;
        if (!QProcess::startDetached(QStringLiteral("openbox"), {}, QString(), &pid)) {
            why = "openbox did not start";
            return false;
        }
        m_wm = pid;
        // The manager is up once it names itself on the root window.
        QElapsedTimer t;
        t.start();
        while (Xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Openbox$")}).isEmpty() &&
               t.elapsed() < 5000)
            usleep(100 * 1000);
        usleep(300 * 1000);
        return true;
    }

    ~TXSession()
    {
        Stop(m_wm);
        Stop(m_xvfb);
    }

    // Runs xdotool on this display; its output.
    static QString Xdo(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(5000);
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    }

    // Where the X server has the window, in root coordinates.
    static QRect Geometry(WId window)
    {
        QRect r;
        const QString out = Xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                 QString::number(static_cast<qulonglong>(window))});
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (key == QLatin1String("X"))
                r.moveLeft(value);
            else if (key == QLatin1String("Y"))
                r.moveTop(value);
            else if (key == QLatin1String("WIDTH"))
                r.setWidth(value);
            else if (key == QLatin1String("HEIGHT"))
                r.setHeight(value);
        }
        return r;
    }

private:
    static bool WaitForFile(const QString& path)
    {
        for (int i = 0; i < 100; ++i) {
            if (QFile::exists(path))
                return true;
            usleep(50 * 1000);
        }
        return false;
    }

    static void Stop(qint64& pid)
    {
        if (pid > 0)
            kill(static_cast<pid_t>(pid), SIGTERM);
        pid = 0;
    }

    QString m_display;
    qint64 m_xvfb = 0;
    qint64 m_wm = 0;
};

class LoginUnderWindowManager : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_x = new TXSession;
        if (!s_x->Start(s_why))
            return;
        s_home = new QTemporaryDir;
        setenv("ORVO_HOME", s_home->path().toUtf8().constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "test_login_wm";
        static char* argv[] = {name, nullptr};
        s_app = new QApplication(argc, argv);
    }

    static void TearDownTestSuite()
    {
        delete s_app;
        s_app = nullptr;
        delete s_home;
        s_home = nullptr;
        delete s_x;
        s_x = nullptr;
    }

    void SetUp() override
    {
        if (!s_app)
            GTEST_SKIP() << "no window manager here: " << s_why;
    }

    // The mouse as a user moves it: each step reaches the window manager and the window in turn.
    static void Mouse(const QStringList& args)
    {
        TXSession::Xdo(args);
        Pump(80);
    }

    static TXSession* s_x;
    static std::string s_why;
    static QTemporaryDir* s_home;
    static QApplication* s_app;
};

TXSession* LoginUnderWindowManager::s_x = nullptr;
std::string LoginUnderWindowManager::s_why;
QTemporaryDir* LoginUnderWindowManager::s_home = nullptr;
QApplication* LoginUnderWindowManager::s_app = nullptr;

TEST_F(LoginUnderWindowManager, PopUpOpensInsideAndDragMovesByTheMouse)
{
    TAppDM dm;
    for (int start = 0; start < kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        auto login = std::make_unique<TfrmLoginX>(dm);
        login->show();
        ASSERT_TRUE(WaitFor([&] { return login->isVisible() && login->windowHandle()->isExposed(); }, 5000));
        Pump(300);
        const QRect before = TXSession::Geometry(login->winId());
        ASSERT_EQ(before.size(), login->size());
        // Qt's idea of the window is the server's: pop-ups and boxes are placed from it.
        EXPECT_EQ(login->geometry().topLeft(), before.topLeft());

        // The language list opens over its box, inside the window.
        QComboBox* box = login->cmblanguage;
        const QPoint boxCentre = before.topLeft() + box->mapTo(login.get(), box->rect().center());
        Mouse({QStringLiteral("mousemove"), QString::number(boxCentre.x()), QString::number(boxCentre.y())});
        Mouse({QStringLiteral("click"), QStringLiteral("1")});
        QWidget* popup = box->view()->window();
        ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }, 3000));
        Pump(200);
        const QRect list = TXSession::Geometry(popup->winId());
        EXPECT_TRUE(before.contains(list)) << "list at " << list.x() << "," << list.y() << " " << list.width() << "x"
                                           << list.height() << ", window at " << before.x() << "," << before.y();
        Mouse({QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(WaitFor([&] { return !popup->isVisible(); }, 3000));

        // A drag on the title band, 20 pixels right and down, in small steps.
        const QPoint grip = before.topLeft() + QPoint(before.width() / 2, TfrmLoginX::kDragHeight / 2);
        Mouse({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y())});
        Mouse({QStringLiteral("mousedown"), QStringLiteral("1")});
        Pump(150);
        for (int step = 0; step < 4; ++step)
            Mouse({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(kDrag / 4),
                   QString::number(kDrag / 4)});
        Mouse({QStringLiteral("mouseup"), QStringLiteral("1")});
        QRect after;
        WaitFor(
            [&] {
                after = TXSession::Geometry(login->winId());
                return after.topLeft() != before.topLeft();
            },
            3000);
        Pump(200);
        after = TXSession::Geometry(login->winId());
        EXPECT_EQ(after.topLeft() - before.topLeft(), QPoint(kDrag, kDrag));
        EXPECT_EQ(login->geometry().topLeft(), after.topLeft());
        login->reject();
        login.reset();
        Pump(200);
    }
}

} // namespace
