#include "ui/watch.h"

#include <QCoreApplication>
#include <QSocketNotifier>

namespace ui {

struct FdWatch::Impl {
    QSocketNotifier* notifier = nullptr;
    std::function<void()> callback;
    bool* gone = nullptr;  // set when the watch dies inside its own callback
};

FdWatch::FdWatch(int fd, std::function<void()> on_readable) : impl_(std::make_unique<Impl>()) {
    impl_->callback = std::move(on_readable);
    if (!QCoreApplication::instance() || fd < 0) return;
    impl_->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    Impl* impl = impl_.get();
    QObject::connect(impl->notifier, &QSocketNotifier::activated, [impl] {
        bool gone = false;
        bool* outer = impl->gone;
        impl->gone = &gone;
        auto f = impl->callback;  // the callback may destroy the watch
        if (f) f();
        if (!gone) impl->gone = outer;
        else if (outer) *outer = true;
    });
}

FdWatch::~FdWatch() {
    if (!impl_->notifier) return;
    impl_->notifier->setEnabled(false);
    QObject::disconnect(impl_->notifier, nullptr, nullptr, nullptr);
    if (impl_->gone) {
        // Destroyed from its own signal: Qt deletes the notifier afterwards.
        *impl_->gone = true;
        impl_->notifier->deleteLater();
    } else {
        delete impl_->notifier;
    }
}

bool FdWatch::active() const { return impl_->notifier != nullptr; }

}  // namespace ui
