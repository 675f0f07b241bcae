// The program's boxes as the user sees them: shown by the window layer for
// real, each saved as a picture and answered with its default button.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

#include "gui_support.h"
#include "message_boxes.h"
#include "ui/msgbox.h"
#include "win/msgbox.h"
#include "win/text.h"

namespace fetchtest {

// The program's boxes shown by the window layer for real, each saved as
// artefacts/fetch/<name>-<n>.png as it shows, recorded (text and caption in
// CP932, its icon as the system's flag) and answered with its default
// button: the backup's question with Yes.
class RealBoxes {
public:
    explicit RealBoxes(std::string name) : name_(std::move(name)) {
        recorder_ = win::set_message_box_hook({});
        ui::install_message_box_hook();
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    ~RealBoxes() {
        timer_.stop();
        win::set_message_box_hook(recorder_);
    }
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

    std::vector<testsupport::Box> seen;
    // The boxes but the backup's question.
    std::vector<testsupport::Box> told() const {
        std::vector<testsupport::Box> out;
        for (const auto& b : seen)
            if (b.caption != "確認") out.push_back(b);
        return out;
    }

private:
    void look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Marked on the box itself: a box that has gone may leave its
            // address to the next one.
            if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
            box->setProperty("answered", true);
            unsigned icon = 0;
            switch (box->icon()) {
                case QMessageBox::Critical: icon = win::mb_iconerror; break;
                case QMessageBox::Warning: icon = win::mb_iconwarning; break;
                case QMessageBox::Question: icon = win::mb_iconquestion; break;
                case QMessageBox::Information: icon = win::mb_iconinformation; break;
                default: break;
            }
            seen.push_back({win::utf8_to_cp932(box->text().toStdString()),
                            win::utf8_to_cp932(box->windowTitle().toStdString()), icon});
            const std::filesystem::path shot = guitest::artefact_dir("fetch") / (name_ + "-" + std::to_string(seen.size()) + ".png");
            EXPECT_TRUE(box->grab().save(QString::fromStdString(shot.string()))) << shot;
            if (QPushButton* b = box->defaultButton()) b->click();
        }
    }

    std::string name_;
    win::MessageBoxHook recorder_;
    QTimer timer_;
};

}  // namespace fetchtest
