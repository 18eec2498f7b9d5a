#pragma once
// The daily reward: a popup that pays a fixed amount, then locks until a later calendar day or
// until the lock length has passed since the claim. Both are judged by the web time endpoint,
// never by the device clock; a local countdown in game time only says when to ask again, so a
// fast clock or a raised time scale cannot shorten the wait.
//
// Preferences: "_timer" is "" before the first claim, "Standby" from a claim until its web time
// is known, then the claim's time of day "HH:MM:SS"; "_date" is the claim's date as YYYYMMDD.
// Without a valid web time nothing is granted and neither key changes: the check is tried again
// after a growing delay while the game plays on.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/daily/time_answer.h"
#include "game/daily/web_time.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

namespace gh {
class HttpRequest;
class Prefs;
}  // namespace gh

class Dialogs;
class Record;

class DailyReward : public gh::Behaviour<DailyReward> {
  public:
    // A signed length of time in 100 ns ticks.
    using TimeInterval = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

    std::string _url;  // the endpoint; from the settings unless the scene set one (text form)
    std::string _timeData, _currentDate, _currentTime;
    int32_t hours = 0, minutes = 0, seconds = 0;  // the lock length (scene)
    bool _timerComplete = false;
    bool _timerIsReady = false;
    TimeInterval _startTime{}, _endTime{}, _remainingTime{};
    float _value = 1.0f;

    // The popup's controls (scene): the claim button and the label that counts down.
    gh::Ref<gh::Button> claim_button;
    gh::Ref<gh::Label> countdown_label;
    gh::Ref<gh::SceneObject> popup;  // "dailyRewardPopUp", on the dialog layer

    // Waits before a check with no web time is tried again, in game seconds; the last repeats.
    static constexpr double kRetryDelays[] = {5, 10, 20, 40, 80, 160, 240};

    DailyReward();
    DailyReward(const DailyReward&);
    void start() override;
    void update() override;

    void claim_clicked(int reward);  // the claim button passes the amount
    gh::Seq fetch_time();
    int32_t current_date() const;
    std::string current_time() const { return _currentTime; }

    // Whether the claim button pays now.
    bool reward_ready() const { return ready_; }
    // Whether a check is waiting for its retry, and how long that wait is.
    bool retry_pending() const { return is_invoking("CheckTime"); }
    double retry_delay() const;
    // The countdown label's text for the current state.
    std::string countdown_text() const;
    // The form `_url` answers in.
    TimeForm time_form() const { return form_; }

  private:
    void validate_time();
    gh::Seq check_time();
    void update_time();
    void configure_timer();
    void resume_progress();
    void set_ready(bool value);
    void claim(int x);

    void show_state();   // the claim button and the countdown label follow the state at once
    void start_check();  // one check at a time; a pending retry is replaced
    void log(const std::string& line) const;
    gh::Prefs& prefs() const;
    gh::Ref<Record> record_;
    gh::Ref<Dialogs> dialogs_;

    bool ready_ = false;              // the popup may pay
    bool fetching_ = false;           // fetch_time is waiting for its answer
    bool checking_ = false;           // check_time is running
    bool date_went_back_ = false;     // this run stays locked
    std::optional<WebTime> fetched_;  // the valid time of the last answer, if it had one
    int retries_ = 0;                 // failed checks in a row
    TimeForm form_ = TimeForm::Text;
    TimeAnswerCheck answers_;  // which answers can be now
};
