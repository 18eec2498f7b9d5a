#include "game/daily/daily_reward.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "game/base/find.h"
#include "game/daily/wire.h"
#include "game/dialogs/dialogs.h"
#include "game/record/coins.h"
#include "game/record/record.h"
#include "platform/net/http.h"
#include "platform/storage/prefs.h"
#include "platform/storage/settings.h"

namespace {

constexpr const char* kTimerKey = "_timer";
constexpr const char* kDateKey = "_date";
constexpr const char* kStandby = "Standby";

DailyReward::TimeInterval of_seconds(int64_t s) {
    return std::chrono::duration_cast<DailyReward::TimeInterval>(std::chrono::seconds(s));
}

double total_seconds(DailyReward::TimeInterval t) {
    return std::chrono::duration<double>(t).count();
}

// Web answers are outside text: keep a log line one line long and short.
std::string printable(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 40))
        out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (s.size() > 40) out += "...";
    return out;
}

std::string clock_text(int64_t s) {
    s = std::max<int64_t>(s, 0);
    char t[32];
    std::snprintf(t, sizeof t, "%02lld:%02lld:%02lld", (long long)(s / 3600),
                  (long long)(s / 60 % 60), (long long)(s % 60));
    return t;
}

}  // namespace

DailyReward::DailyReward() = default;
DailyReward::DailyReward(const DailyReward&) = default;

void DailyReward::log(const std::string& line) const {
    engine().log().write(line);
}

gh::Prefs& DailyReward::prefs() const {
    auto* p = engine().service<gh::Prefs>();
    if (!p) throw std::logic_error("no preference store: the program sets one up before the scene");
    return *p;
}

void DailyReward::start() {
    if (_url.empty())
        if (auto* s = engine().service<gh::Settings>()) {
            const TimeSource source = time_source(*s);
            _url = source.url;
            form_ = source.form;
        }
    if (prefs().get_string(kTimerKey).empty()) {
        start_sequence(fetch_time());
        log("===> Enabling Button");
        set_ready(true);
    } else {
        set_ready(false);
        log("Check Time");
        // A run that starts locked asks the web time at once, or the reward could never come
        // back in this run.
        start_check();
    }
}

void DailyReward::show_state() {
    if (claim_button) claim_button->interactable = ready_;
    if (countdown_label) countdown_label->text = countdown_text();
}

void DailyReward::update() {
    show_state();
    if (!_timerIsReady || _timerComplete || prefs().get_string(kTimerKey).empty()) return;
    const double length = total_seconds(_endTime);
    _value = length > 0 ? _value - float(engine().time().delta / length) : 0.0f;
    if (_value <= 0 && !_timerComplete) {
        validate_time();
        _timerComplete = true;
    }
}

std::string DailyReward::countdown_text() const {
    if (ready_) return daily_wire::kReadyText;
    if (date_went_back_) return daily_wire::kComeBackText;
    if (!_timerIsReady || _timerComplete) return daily_wire::kCheckingTimeText;
    return clock_text(int64_t(std::ceil(std::max(0.0f, _value) * total_seconds(_endTime))));
}

void DailyReward::set_ready(bool value) {
    if (!value) {
        log("Not Ready");
        return;
    }
    log("Claim Reward.");
    ready_ = true;
    show_state();
    if (auto* d = game::find(scene(), dialogs_)) {
        set_shown(d->layer, true);
        set_shown(popup, true);
    }
}

// ---- the web time -----------------------------------------------------------------------------

gh::Seq DailyReward::fetch_time() {
    fetching_ = true;
    fetched_.reset();
    log("Getting Time");
    auto& http =
        engine().service_or<gh::HttpClient>([] { return std::make_shared<gh::HttpClient>(); });
    const std::shared_ptr<const gh::HttpRequest> request =
        form_ == TimeForm::DateHeader ? http.date(_url) : http.get(_url);
    // The wait holds a plain pointer: this frame keeps the request, and the compiler's handling
    // of temporaries inside co_await is not to be trusted with owning captures.
    const gh::HttpRequest* pending = request.get();
    co_await gh::until([pending] { return pending->done(); });
    const gh::HttpResult& r = request->result();
    if (r.ok) {
        log("Got The Php Information");
    } else {
        log("Error");
        log("==> The time request failed: " + printable(r.error));
    }
    _timeData = r.body;
    const std::optional<WebTime> read = r.ok ? read_time_answer(form_, r.body) : std::nullopt;
    fetched_ = read;
    if (read) {
        // A time that cannot be now is no answer at all.
        const auto at = TimeAnswerCheck::Moment::now();
        const int64_t lock = int64_t(hours) * 3600 + int64_t(minutes) * 60 + seconds;
        const std::string refusal = answers_.refusal(*read, lock, at);
        if (refusal.empty()) {
            answers_.believe(*read, at);
        } else {
            log("==> The answer " + read->text() + " cannot be now: " + refusal);
            fetched_.reset();
        }
    }
    if (fetched_) {
        // Only a whole, valid answer moves what the game believes the date and time are.
        _currentDate = fetched_->date_text();
        _currentTime = fetched_->time_text();
        log("The Date is : " + _currentDate);
        log("The Time is : " + _currentTime);
    } else if (r.ok && !read) {
        log("==> The answer is not a date and time: \"" + printable(r.body) + "\"");
    }
    fetching_ = false;
}

int32_t DailyReward::current_date() const {
    if (const auto t = parse_web_time(_currentDate + "/00:00:00")) return t->date_number();
    return 0;
}

double DailyReward::retry_delay() const {
    constexpr size_t n = std::size(kRetryDelays);
    return kRetryDelays[std::min<size_t>(size_t(std::max(retries_ - 1, 0)), n - 1)];
}

void DailyReward::start_check() {
    if (checking_) return;
    cancel_invoke("CheckTime");
    start_sequence(check_time());
}

void DailyReward::validate_time() {
    log("==> Validating time to make sure no speed hack!");
    start_check();
}

gh::Seq DailyReward::check_time() {
    checking_ = true;
    set_ready(false);
    log("==> Checking for new time");
    start_sequence(fetch_time());
    co_await gh::until([this] { return !fetching_; });
    checking_ = false;
    if (!fetched_) {
        // Nothing is granted or stored on a missing time; ask again later, less often each time.
        ++retries_;
        const double delay = retry_delay();
        char line[96];
        std::snprintf(line, sizeof line, "==> No web time, checking again in %g s", delay);
        log(line);
        invoke_repeating([this] { start_check(); }, delay, 0, "CheckTime");
        co_return;
    }
    retries_ = 0;
    update_time();
    log("==> Time check complete!");
}

void DailyReward::update_time() {
    const std::string timer = prefs().get_string(kTimerKey);
    if (timer.empty()) {
        // No claim on record: the reward is there to take.
        set_ready(true);
        return;
    }
    const bool readable = parse_time_of_day(timer).has_value();
    if (timer == kStandby || !readable) {
        if (!readable && timer != kStandby)
            log("==> The stored claim time \"" + printable(timer) + "\" is unreadable");
        prefs().set_string(kTimerKey, _currentTime);
        prefs().set_int(kDateKey, current_date());
        log("Day Had Passed - Configuring Now.");
        configure_timer();
        return;
    }
    const int32_t old_date = prefs().get_int(kDateKey);
    const int32_t now = current_date();
    if (now > old_date) {
        log("Day Has Passed");
        set_ready(true);
    } else if (now == old_date) {
        log("Same Day");
        configure_timer();
    } else {
        log("Error With Date");
        date_went_back_ = true;
    }
}

void DailyReward::configure_timer() {
    _startTime = of_seconds(parse_time_of_day(prefs().get_string(kTimerKey)).value_or(0));
    const std::string length =
        std::to_string(hours) + ":" + std::to_string(minutes) + ":" + std::to_string(seconds);
    const auto end = parse_time_of_day(length);
    if (!end) log("==> The lock length " + length + " is not a time of day; no lock");
    _endTime = of_seconds(end.value_or(0));
    const TimeInterval elapsed =
        of_seconds(parse_time_of_day(_currentTime).value_or(0)) - _startTime;
    _remainingTime = _endTime - elapsed;
    resume_progress();
    if (elapsed >= _endTime) {
        _timerComplete = true;
        set_ready(true);
    } else {
        _timerComplete = false;
        set_ready(false);
        _timerIsReady = true;
    }
}

void DailyReward::resume_progress() {
    const float end = float(total_seconds(_endTime));
    const float remaining = float(total_seconds(_remainingTime));
    // A web clock that went back within the day would make this more than the whole length;
    // the lock never runs longer than that.
    _value = end > 0 ? std::clamp((1.0f / end) / (1.0f / remaining), 0.0f, 1.0f) : 0.0f;
}

// ---- claiming ---------------------------------------------------------------------------------

void DailyReward::claim_clicked(int reward) {
    log("==> Claim Button Clicked");
    Dialogs* dialogs = game::find(scene(), dialogs_);
    // The popup can be opened by hand while locked; its button pays only when the reward is there.
    if (!ready_ || !dialogs) {
        log("Not Ready");
        return;
    }
    {
        // The coins and the claim are written as one change of the save and the prefs.
        gh::FileGroup::Hold one_change(prefs().files());
        claim(reward);
        prefs().set_string(kTimerKey, kStandby);
    }
    ready_ = false;
    _timerIsReady = false;
    _timerComplete = false;
    _value = 1.0f;
    show_state();
    set_shown(dialogs->layer, false);
    // Hidden too, or it would come back with the next dialog that opens the layer.
    set_shown(popup, false);
    start_check();
}

void DailyReward::claim(int x) {
    log("YOU EARN " + std::to_string(x) + " REWARDS");
    Record* r = game::find(scene(), record_);
    if (!r) return;
    r->data.coins = format_coins(add_coins(r->coin_balance(), float(x)));
    r->save();
}
