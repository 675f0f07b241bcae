#pragma once
// Hypothetical race cards: the list of the user's cards (203 "想定出馬表登録
// 一覧") and the editor of one card (204).
#include <string>
#include <vector>

#include "tflogic/spdenma.h"
#include "ui/dialog.h"

namespace tfdesk {

class CDenmaFrame;
class CMainFrame;

// The card as a new one starts.
void blank_spdenma(_tagSPDENMA& card);
// Whether a slot is set (its first byte not blank).
bool spdenma_slot_set(const _tagSPDENMA& card, int slot);
// A copy's name: "＊" and the old name in 28 bytes, cut at a character.
std::string spdenma_copy_name(const char* name30);
// A card made from a special-registration race: "【想定】" and the race
// name, cut at a character within 30 bytes.
std::string spdenma_race_name(const std::string& race_name);
// A text in exactly width bytes: cut at a character, blanks after.
std::string spdenma_field(const std::string& text, int width);

// Adds registered horses (835-byte runner records) to the unset slots from
// the first unset one on, never over a set slot; the runner count grows to
// hold them. 0 done, 1 more than 99 runners, 2 no free slot.
enum class SpAdd { done, too_many, no_slot };
SpAdd spdenma_add_horses(_tagSPDENMA& card, int& runners, const std::vector<const char*>& records,
                         std::vector<int>* filled = nullptr);
// Removes slots (any order): later slots move up, freed last slots blank.
void spdenma_remove_slots(_tagSPDENMA& card, std::vector<int> slots);
void spdenma_swap_slots(_tagSPDENMA& card, int a, int b);
// The first slot within the runner count that is unset and not scratched;
// -1 when none.
int spdenma_first_missing(const _tagSPDENMA& card, int runners);

class CSpDenmaEditDlg : public ui::Dialog {
public:
    enum : int {
        IDD = 204,
        IDC_NAME = 2331, IDC_PLACE = 1514, IDC_MEETING = 1516, IDC_DAY = 1517, IDC_RUNNERS = 2333,
        IDC_RUNNERS_SPIN = 4577, IDC_COURSE = 1515, IDC_DISTANCE = 2332, IDC_DISTANCE_SPIN = 4576,
        IDC_RACES = 1518, IDC_APPLY = 1204, IDC_HORSES = 2951, IDC_ADD = 1205, IDC_SLOTS = 2950,
        IDC_REMOVE = 1206, IDC_UP = 1209, IDC_DOWN = 1210, IDC_HORSE = 2334, IDC_HORSE_BTN = 1200,
        IDC_JOCKEY = 2335, IDC_JOCKEY_BTN = 1201, IDC_NO_JOCKEY = 1202, IDC_WEIGHT = 2336,
        IDC_WEIGHT_SPIN = 4578, IDC_SCRATCH = 1314, IDC_STORE = 1203, IDC_SHOW = 1207, IDC_SAVE = 1208,
    };
    // card: the record edited (not owned); key: the special-registration
    // race it starts from (empty: none); edit: a saved card.
    CSpDenmaEditDlg(ui::Window* parent, _tagSPDENMA* card, const std::string& key = "", bool edit = false);
    ~CSpDenmaEditDlg() override;

    std::string m_name;
    int m_place = 0, m_course = 0, m_distance = 1000, m_runners = 1, m_weight = 550, m_meeting = -1, m_day = -1;
    std::string m_horseName, m_horseCode, m_jockeyName, m_jockeyCode;
    bool m_edit = false;
    bool m_open = false;
    std::string m_key;

    void apply();                 // 適用
    void add_selected();          // >>
    void remove_selected();       // <<
    void move_current(int step);  // ↑ ↓
    void store_current();         // 決定
    void show_slot(int slot);
    void list_slots();
    int registered_count() const;

protected:
    bool on_init_dialog() override;
    void do_data_exchange(ui::DataExchange& dx) override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_ok() override;

private:
    void load();
    void update_buttons();
    std::vector<int> selected_slots() const;
    _tagSPDENMA* card_;
    void* races_ = nullptr;   // the special-registration races
    void* horses_ = nullptr;  // the registered horses of the chosen race
    bool listing_ = false;
};

class CSpDenmaListDlg : public ui::Dialog {
public:
    enum : int { IDD = 203, IDC_LIST = 2950, IDC_NEW = 1200, IDC_EDIT = 1201, IDC_COPY = 1203, IDC_DELETE = 1202,
                 IDC_CLOSE_AFTER = 1315 };
    explicit CSpDenmaListDlg(ui::Window* parent = nullptr);
    ~CSpDenmaListDlg() override;

    void fill(int select);
    int selected() const;
    // The head of a line (84 bytes; empty outside the list).
    std::string head(int line) const;
    void make_new();
    void edit_selected();
    void copy_selected();
    void delete_selected();
    void show_selected();

protected:
    bool on_init_dialog() override;
    bool on_command(int id, int code, ui::Handle control) override;
    void on_ok() override;

private:
    std::vector<std::string> heads_;
};

int run_sp_editor(CDenmaFrame& frame, void* request);
// Main-frame command: the list, modal.
int run_spdenma_list(ui::Window& owner);
void spdenma_list_command(CMainFrame& frame, int);

}  // namespace tfdesk
