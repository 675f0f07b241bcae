/*
 * Pins the clock, the tick counter and the message box to known states and checks what callers
 * then get back. Fixed clock, fixed ticks, hook and route all outlive the call that sets them, so
 * each test undoes its own before it ends, and later tests count on that. With a hook set, its
 * return value is the box's answer; without one, the button flags decide. A route settles only the
 * thread on which the box is shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "win/clock.h"
#include "win/msgbox.h"
#include "win/system.h"

using namespace win;

TEST(Clock, FixedClockGivesItsLocalParts) {
    {
        FixedClock fixed(2008, 6, 15, 23, 59, 58);
        auto t = local_time();
        EXPECT_EQ(t.year, 2008);
        EXPECT_EQ(t.month, 6);
        EXPECT_EQ(t.day, 15);
        EXPECT_EQ(t.day_of_week, 0);  // a Sunday
        EXPECT_EQ(t.hour, 23);
        EXPECT_EQ(t.minute, 59);
        EXPECT_EQ(t.second, 58);
        // Two separate readings agree because time stands still while the fixed clock lives.
        EXPECT_EQ(now(), now());
    }
    // Released: the real clock again.
    EXPECT_GE(local_time().year, 2024);
}

TEST(Clock, TicksAreMonotonicAndCanBeFixed) {
    std::uint32_t a = tick_count(), b = tick_count();
    // The unsigned difference stays right across a wrap: a = 0xFFFFFFFE and b = 3 give 5. A step
    // backwards fails, since b = a - 1 gives 0xFFFFFFFF.
    EXPECT_LE(static_cast<std::uint32_t>(b - a), 1000u);
    set_fixed_ticks(0xFFFFFFF0u);
    EXPECT_EQ(tick_count(), 0xFFFFFFF0u);
    set_fixed_ticks(std::nullopt);
    EXPECT_NE(tick_count(), 0xFFFFFFF0u);
}

TEST(MessageBox, WithoutHookAnswersTheDefaultButton) {
    struct Case {
        unsigned flags;
        int want;
    } cases[] = {
        {mb_ok, id_ok},
        {mb_ok | mb_iconerror, id_ok},
        {mb_okcancel, id_ok},
        {mb_okcancel | mb_defbutton2, id_cancel},
        {mb_yesno | mb_iconquestion, id_yes},
        {mb_yesno | mb_defbutton2, id_no},
        {mb_yesnocancel | mb_defbutton3, id_cancel},
        {mb_yesnocancel | mb_defbutton2, id_no},
        {mb_retrycancel | mb_defbutton2 | mb_iconwarning, id_cancel},
        {mb_abortretryignore | mb_defbutton3, id_ignore},
        {mb_yesno | mb_defbutton3, id_yes},  // no third button: the first
        {mb_ok | mb_taskmodal | mb_defbutton2, id_ok},
    };
    for (auto& c : cases) {
        // Restarted for each case, as gtest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(message_box("保存しますか？", "tfwager.dll", c.flags), c.want) << std::hex << c.flags;
        auto err = testing::internal::GetCapturedStderr();
        // Logged as UTF-8.
        EXPECT_NE(err.find("\xe4\xbf\x9d\xe5\xad\x98"), std::string::npos) << err;
    }
}

TEST(MessageBox, HookReceivesTheQuestionAndAnswers) {
    std::string seen_text, seen_caption;
    unsigned seen_flags = 0;
    void* seen_owner = nullptr;
    int owner_marker = 0;
    // The views are copied into strings, as they need not outlive the call.
    auto prev = set_message_box_hook([&](void* owner, std::string_view t, std::string_view c, unsigned f) {
        seen_owner = owner;
        seen_text = t;
        seen_caption = c;
        seen_flags = f;
        return id_no;
    });
    EXPECT_FALSE(prev);
    EXPECT_EQ(message_box(&owner_marker, "text", "cap", mb_yesno | mb_iconquestion), id_no);
    EXPECT_EQ(seen_owner, &owner_marker);
    EXPECT_EQ(seen_text, "text");
    EXPECT_EQ(seen_caption, "cap");
    EXPECT_EQ(seen_flags, mb_yesno | mb_iconquestion);
    // The hook refers to this test's locals, so it must go before they do. The answer then turns
    // from No to the default, Yes.
    set_message_box_hook(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(message_box("x", "y", mb_yesno), id_yes);
    testing::internal::GetCapturedStderr();
}

// A route hands the box to another thread (the window layer's, while a
// worker's job runs): the hook runs there and its answer comes back; a
// route that declines leaves the box where it is asked.
TEST(MessageBox, ARouteShowsTheBoxOnItsThreadWithTheHooksAnswer) {
    const std::thread::id asker = std::this_thread::get_id();
    std::thread::id shown_on;
    // Cancel for other texts tells the hook's answer from the unhooked default, which would be
    // Retry.
    auto prev_hook = set_message_box_hook([&](void*, std::string_view t, std::string_view, unsigned) {
        shown_on = std::this_thread::get_id();
        return t == "retry?" ? id_retry : id_cancel;
    });
    bool hand_over = true;
    int routed = 0;
    auto prev_route = set_message_box_route([&](const std::function<void()>& show) {
        if (!hand_over) return false;
        ++routed;
        std::thread elsewhere(show);
        // Joined before returning, so the answer is ready and shown_on can be read without a race.
        elsewhere.join();
        return true;
    });
    EXPECT_FALSE(prev_route);
    EXPECT_EQ(message_box("retry?", "cap", mb_retrycancel), id_retry);
    EXPECT_EQ(routed, 1);
    EXPECT_NE(shown_on, asker);
    // A hook that never ran would leave the empty id, which also differs from the asker's.
    EXPECT_NE(shown_on, std::thread::id{});
    hand_over = false;
    EXPECT_EQ(message_box("other", "cap", mb_retrycancel), id_cancel);
    EXPECT_EQ(routed, 1);
    EXPECT_EQ(shown_on, asker);
    set_message_box_route(nullptr);
    set_message_box_hook(prev_hook);
}

TEST(System, NamesAndVersions) {
    EXPECT_EQ(module_name(), "pf_win_tests");
    EXPECT_NE(module_path().find("/pf_win_tests"), std::string::npos);
    EXPECT_FALSE(user_name().empty());
    auto v = product_version();
    EXPECT_EQ(product_version_text(),
              std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch));
    auto os = os_version();
    // Constants are expected here, whatever system runs the test.
    EXPECT_EQ(os.platform, 2);
    EXPECT_EQ(os.major, 5);
    EXPECT_EQ(os.minor, 1);
}
