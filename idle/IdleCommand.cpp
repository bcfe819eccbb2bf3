#include "idle/IdleCommand.h"

#include "config/ConfigFile.h"

#include <algorithm>
#include <iostream>

namespace {

constexpr std::chrono::seconds defaultDelay{300};
// Without a delay of the user's, the saver comes this long before the desktop's own blank at least,
// and never sooner than this after the last activity.
constexpr std::chrono::seconds beforeTheBlank{60};
constexpr std::chrono::seconds shortestDefault{60};
constexpr int longestDelay = 24 * 60 * 60;
// How long a watcher that lost its session waits for the saver it killed.
constexpr auto abandonPatience = std::chrono::seconds(2);

// What a failed saver printed, without the line ends after it.
std::string withoutLineEnds(const std::string& printed)
{
    const std::size_t end = printed.find_last_not_of("\r\n");
    return end == std::string::npos ? std::string() : printed.substr(0, end + 1);
}

class Watcher {
public:
    Watcher(const std::string& saver, Processes& processes, IdleSession& session)
        : saver(saver), processes(processes), session(session)
    {
    }

    // Carries out what the watch decided on `event`; true once the watcher is to exit.
    bool handle(IdleWatch::Event event)
    {
        for (const IdleWatch::Action action : watch.step(event, processes.now())) {
            switch (action) {
            case IdleWatch::Action::StartSaver:
                if (!start()) {
                    return handle(IdleWatch::Event::Failed);
                }
                break;
            case IdleWatch::Action::EndSaver:
                processes.askToEnd(running);
                break;
            case IdleWatch::Action::KillSaver:
                processes.kill(running);
                break;
            case IdleWatch::Action::RestartIdle:
                session.idle().restart();
                break;
            case IdleWatch::Action::Exit:
                return true;
            }
        }
        return false;
    }

    // What ended the wait, as the watch's event; none for input on the session.
    std::optional<IdleWatch::Event> heard(const ProcessEvent& event)
    {
        switch (event.kind) {
        case ProcessEvent::Kind::Ended:
            running = -1;
            session.idle().saverRuns(false);
            if (event.end.signal == 0 && event.end.status != 0) {
                std::cerr << "mosaicDrift-idle: the saver failed (status " << event.end.status << ")";
                if (const std::string said = withoutLineEnds(event.end.err); !said.empty()) {
                    std::cerr << ": " << said;
                }
                std::cerr << std::endl;
                return IdleWatch::Event::Failed;
            }
            return IdleWatch::Event::Ended;
        case ProcessEvent::Kind::Stop:
            return IdleWatch::Event::Stop;
        case ProcessEvent::Kind::Deadline:
            return IdleWatch::Event::Deadline;
        case ProcessEvent::Kind::Input:
            break;
        }
        return std::nullopt;
    }

    Moment deadline() const { return watch.deadline(); }

    // Ends the saver at once, when the watcher cannot go on, and waits for its end (a moment at
    // most), so that it is not left to whoever adopts it to reap.
    void abandon()
    {
        if (running < 0) {
            return;
        }
        processes.kill(running);
        const Moment until = processes.now() + abandonPatience;
        while (running >= 0) {
            const ProcessEvent event = processes.wait(until);
            if (event.kind == ProcessEvent::Kind::Deadline) {
                break;
            }
            if (event.kind == ProcessEvent::Kind::Ended) {
                running = -1;
            }
        }
    }

private:
    bool start()
    {
        const Processes::Started started = processes.start(saver, {saver, "/s"}, {});
        if (started.process < 0) {
            std::cerr << "mosaicDrift-idle: cannot start " << saver << ": " << started.failure << std::endl;
            return false;
        }
        running = started.process;
        session.idle().saverRuns(true);
        return true;
    }

    const std::string& saver;
    Processes& processes;
    IdleSession& session;
    IdleWatch watch;
    int running = -1;
};

}

std::chrono::seconds defaultIdleDelay(std::optional<std::chrono::seconds> blank)
{
    // A blank of 0 is never.
    if (!blank || blank->count() <= 0) {
        return defaultDelay;
    }
    return std::max(shortestDefault, std::min(defaultDelay, *blank - beforeTheBlank));
}

std::optional<std::chrono::seconds> idleDelayOf(const ConfigFile& config, std::optional<std::chrono::seconds> blank)
{
    std::string text;
    if (!config.get("idleDelay", text)) {
        return defaultIdleDelay(blank);
    }
    // The whole number the value starts with, as every setting of the file is read.
    int seconds = 0;
    if (!ConfigFile::readNumber(text, seconds) || seconds < 1 || seconds > longestDelay) {
        std::cerr << "mosaicDrift-idle: " << config.getFileName() << ": idleDelay = " << text
                  << " is not a number of seconds from 1 to " << longestDelay << std::endl;
        return std::nullopt;
    }
    return std::chrono::seconds(seconds);
}

std::optional<std::chrono::seconds> DelayFollower::reread(const ConfigFile& config)
{
    std::string text;
    if (config.get("idleDelay", text) && text == refused) {
        return std::nullopt;
    }
    const std::optional<std::chrono::seconds> now = idleDelayOf(config, blank);
    if (!now) {
        refused = text;
        std::cerr << "mosaicDrift-idle: the saver still starts after " << delay.count() << " s idle" << std::endl;
        return std::nullopt;
    }
    refused.reset();
    if (*now == delay) {
        return std::nullopt;
    }
    delay = *now;
    return delay;
}

int watchIdle(const std::string& saver, Processes& processes, IdleSession& session, IdleNews& news)
{
    Watcher watcher(saver, processes, session);
    while (true) {
        for (SessionConnection* connection : session.listened()) {
            if (const std::string gone = connection->pump(); !gone.empty()) {
                std::cerr << "mosaicDrift-idle: the session went away: " << gone << std::endl;
                watcher.abandon();
                return 1;
            }
        }
        while (!news.empty()) {
            const IdleWatch::Event event = news.front();
            news.pop_front();
            if (watcher.handle(event)) {
                return 0;
            }
        }
        const ProcessEvent event = processes.wait(watcher.deadline());
        if (const std::optional<IdleWatch::Event> told = watcher.heard(event); told && watcher.handle(*told)) {
            return 0;
        }
    }
}
