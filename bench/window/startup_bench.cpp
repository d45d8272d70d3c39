// Start-up time: from the moment a new process is spawned to the first paint of its
// window, for the Orvalis window, for a bare Qt window of the same size, and for that
// bare window with the five captions in plain buttons. All run as this same program,
// so all load the same libraries. Run it on an X server.
//
//   orvalis_startup_bench [runs]

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/form1.h"

extern char** environ;

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Once the first paint of the window has begun, prints the time at which it is over,
// that is when the window and all its children have been painted and control is back
// in the event loop, and ends the program.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("%lld\n", static_cast<long long>(nowNs()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen = false;
};

enum class Window { Bare, Buttons, Orvalis };

int child(int argc, char* argv[], Window kind) {
    QApplication application(argc, argv);
    // The first paint of any widget, the window itself or a child of it.
    FirstPaint firstPaint;
    application.installEventFilter(&firstPaint);
    if (kind == Window::Orvalis) {
        orvalis::Form1 window;
        window.show();
        return QApplication::exec();
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Orvalis"));
    window.setFixedSize(orvalis::Form1::ClientWidth, orvalis::Form1::ClientHeight);
    if (kind == Window::Buttons) {
        // The five captions in plain buttons, in whatever font Qt picks for them.
        int left = 8;
        for (const char* caption : {"地図作成", "カラー", "白黒", "保存", "閉じる"}) {
            auto* button = new QPushButton(QString::fromUtf8(caption), &window);
            const int width = left == 8 ? 81 : 49;
            button->setGeometry(left, 328, width, 25);
            left += width + 7;
        }
    }
    window.show();
    return QApplication::exec();
}

// Milliseconds from spawn to first paint.
double startOnce(const char* self, const char* mode) {
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* args[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};

    const std::int64_t start = nowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, args, environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    close(out[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (text.empty()) {
        std::fprintf(stderr, "the %s window never painted\n", mode);
        std::exit(1);
    }
    return static_cast<double>(std::atoll(text.c_str()) - start) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--bare") {
        return child(argc, argv, Window::Bare);
    }
    if (mode == "--buttons") {
        return child(argc, argv, Window::Buttons);
    }
    if (mode == "--orvalis") {
        return child(argc, argv, Window::Orvalis);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<double> bare;
    std::vector<double> buttons;
    std::vector<double> orvalis;
    // Interleaved, so that a change in the machine's load falls on all three alike.
    for (int run = 0; run < runs; ++run) {
        bare.push_back(startOnce(argv[0], "--bare"));
        buttons.push_back(startOnce(argv[0], "--buttons"));
        orvalis.push_back(startOnce(argv[0], "--orvalis"));
    }
    std::printf(
        "start to first paint, median of %d runs:\n"
        "  bare Qt window            %6.1f ms\n"
        "  bare window, 5 buttons    %6.1f ms\n"
        "  Orvalis                   %6.1f ms\n",
        runs, median(bare), median(buttons), median(orvalis));
    return 0;
}
