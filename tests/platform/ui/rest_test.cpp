// Work for the event loop at rest (run_at_rest): a job waits while a modal
// loop or a progress pump runs, and jobs run in their order, one a rest.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include <string>
#include <vector>

#include "ui/app.h"
#include "ui_env.h"

namespace {

using namespace ui;

// A job that opens a modal dialog (as a question does) holds the job queued
// meanwhile until its dialog has closed and it has returned.
TEST(UiRest, AJobQueuedWhileAModalDialogIsOpenWaitsUntilItHasClosed) {
    ui_test::app();
    std::vector<std::string> log;
    run_at_rest([&] {
        log.push_back("first");
        run_at_rest([&] { log.push_back("second"); });
        QDialog d;
        // The dialog's loop goes round many times, then the dialog closes.
        int rounds = 0;
        QTimer t;
        t.setInterval(0);
        QObject::connect(&t, &QTimer::timeout, [&] {
            if (++rounds == 200) d.accept();
        });
        t.start();
        d.exec();
        log.push_back("first closed");
        // A progress pump is no rest either.
        run_at_rest([&] { log.push_back("third"); });
        MessagePump pump({});
        for (int i = 0; i < 20; ++i) pump.pump();
        log.push_back("pumped");
    });
    ASSERT_TRUE(ui_test::app().run_until([&] { return log.size() == 5; }, 10000)) << log.size();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "first closed", "pumped", "second", "third"}));
}

// Jobs queued together run in their order, each at a rest of its own: one
// that queues another finds it after those already waiting.
TEST(UiRest, JobsRunInTheirOrder) {
    ui_test::app();
    std::vector<int> log;
    for (int i = 0; i < 5; ++i)
        run_at_rest([&log, i] {
            log.push_back(i);
            if (i == 0) run_at_rest([&log] { log.push_back(5); });
        });
    ASSERT_TRUE(ui_test::app().run_until([&] { return log.size() == 6; }, 10000)) << log.size();
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
