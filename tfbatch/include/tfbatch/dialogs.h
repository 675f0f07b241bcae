#pragma once
// The batch predictor's windows: the main dialog "レース一括予想" (130), the
// result dialog "結果" (132) and the about box (100).
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tfbatch/products.h"
#include "tfbatch/run.h"
#include "ui/dialog.h"
#include "ui/gdi.h"

class KTheories;
class ZOrivuDI;

namespace ui {
class ListView;
}

namespace tfbatch {

struct SavedLine;

class CBatchDlg : public ui::Dialog {
public:
    explicit CBatchDlg(ZOrivuDI& db);
    ~CBatchDlg() override;

    // ---- the lists ----
    int fill_theories();  // theories, or -1 when the store cannot be made
    void fill_days(int year);
    void fill_places(int day);
    void fill_races(int day, int place);
    void apply();
    void delete_selected();
    void delete_all();
    void show_count();
    void OnOptions();

    // ---- the run and its ways out ----
    void OnOK();
    void send_mail();
    void print_sheets();
    void save_bet_file();
    void show_result();
    void start_editor();

    // ---- saved batches (ours) ----
    bool save_batch(const std::string& path_cp932);
    // Adds the file's lines; false (after the message) for a damaged file.
    bool load_batch(const std::string& path_cp932);

    // What the windows show and hold, for the program and its tests.
    const Products& products() const { return products_; }
    bool has_results() const { return !products_.results.empty(); }
    bool busy() const { return busy_; }
    int line_count() const;
    const BatchEntry* line_entry(int row) const;
    KTheories* theories() const { return theories_.get(); }
    // The watch that last reported a start (0 for none) and the watches
    // still running.
    int running_watch() const { return running_watch_; }
    int live_watches() const;
    // The dialog's size when it opened: its minimum.
    const ui::Size& min_size() const { return min_size_; }

protected:
    bool on_init_dialog() override;
    void on_ok() override { OnOK(); }
    void on_cancel() override;
    void on_close() override;
    void on_destroy() override;
    void on_size(int type, int cx, int cy) override;
    void on_get_min_max_info(ui::MinMaxInfo& info) override;
    bool on_command(int id, int code, ui::Handle control) override;
    ui::LResult on_notify(const ui::NotifyHeader& hdr) override;
    ui::LResult window_proc(ui::Message m, ui::WParam w, ui::LParam l) override;
    bool pre_translate_message(const ui::Msg& m) override;

private:
    ui::ListView& races() const;
    ui::ListView& theory_list() const;
    ui::ListView& lines() const;
    void year_changed();
    void day_changed();
    void place_changed();
    void choose_place(int index);
    bool add_line(const RunLine& line);
    void mail();
    void enable_line_buttons();
    void set_outputs(bool on);
    bool mail_ready() const;
    void key_command(int list, unsigned vk);
    void lines_menu(ui::Point screen);
    void ask_save_batch();
    void ask_load_batch();
    void layout();
    void stop_watches();
    void about_box();
    std::vector<RunLine> run_lines_of_list() const;

    ZOrivuDI& db_;
    std::unique_ptr<KTheories> theories_;
    void* days_ = nullptr;   // race-list records of the year
    void* races_ = nullptr;  // race-card race records of the shown meeting
    int shown_slot_ = 0;     // 1-3: the racecourse the races are of
    Products products_;
    std::unique_ptr<ui::Font> day_font_;
    std::unique_ptr<ui::Bitmap> icon_;
    ui::Size min_size_{};
    bool busy_ = false;

    // The editor watches: every started one until it ends, one stop
    // descriptor for them all.
    struct Watch {
        int id = 0;
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Watch> watches_;
    int stop_fd_ = -1;
    int next_watch_ = 0;
    int running_watch_ = 0;
};

class CBatchResultDlg : public ui::Dialog {
public:
    explicit CBatchResultDlg(std::string text);
    ~CBatchResultDlg() override;
    const std::string& text() const { return text_; }
    void OnSave();
    // Saves to the name (".txt" added when it has no extension); the
    // failure's message is shown. Answers whether it was saved.
    bool save_to(const std::string& path_cp932);

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;

private:
    std::string text_;
    std::unique_ptr<ui::Font> font_;
};

class CAboutDlg : public ui::Dialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    bool on_init_dialog() override;
};

}  // namespace tfbatch
