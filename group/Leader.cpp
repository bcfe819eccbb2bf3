#include "group/Leader.h"

#include "group/Follower.h"
#include "group/LayoutChange.h"
#include "group/SaverGroup.h"

#include <algorithm>
#include <iostream>

namespace {

constexpr Moment never = Moment::max();

}

Leader::Leader(Monitors& monitors, DisplayClaim* claim, Processes& processes, std::string file,
               std::vector<std::string> arguments, std::ostream& out, std::ostream& err)
    : monitors(monitors), claim(claim), processes(processes), file(std::move(file)), arguments(std::move(arguments)),
      out(out), err(err)
{
}

int Leader::run()
{
    int status = followLayout() ? 0 : 1;
    if (status == 0) {
        monitors.holdInput();
        status = lead();
    }
    // The display is free for the next start as soon as these savers are on their way out.
    if (claim != nullptr) {
        claim->release();
    }
    stopAll();
    report();
    return status;
}

bool Leader::followLayout()
{
    const LayoutChange change = changeForSavers(savers, monitors.list());
    for (const std::size_t ended : change.ended) {
        retire(savers[ended]);
    }
    for (const std::size_t started : change.started) {
        if (!start(monitors.cover(started))) {
            return false;
        }
    }
    return true;
}

bool Leader::start(const MonitorPlace& place)
{
    const int number = nextNumber++;
    std::vector<std::pair<std::string, std::string>> environment = place.environment;
    if (place.window) {
        environment.push_back(handover::hostWindowSetting(*place.window));
    }
    environment.push_back(followerSetting({processes.ownId(), {number, place.monitor, place.drawScale}}));
    const Processes::Started started = processes.start(file, arguments, environment);
    if (started.process < 0) {
        err << "mosaicDrift: cannot start " << file << " for monitor " << number + 1 << ": " << started.failure
            << std::endl;
        return false;
    }
    Saver& saver = savers.emplace_back();
    saver.process = started.process;
    saver.monitor = place.monitor;
    saver.number = number;
    return true;
}

void Leader::retire(Saver& saver)
{
    monitors.uncover(saver.monitor);
    saver.retired = true;
    saver.killAt = processes.now() + patience;
    if (!saver.end) {
        processes.askToEnd(saver.process);
    }
}

int Leader::lead()
{
    // When the news of the layout will have settled, if there is news.
    std::optional<Moment> settled;
    while (true) {
        // News that a library has read already does not show where the platform waits.
        const ProcessEvent event = processes.wait(monitors.queued() ? processes.now() : nextDeadline(settled));
        if (event.kind == ProcessEvent::Kind::Stop) {
            return 0;
        }
        ended(event);
        const Monitors::Heard heard = monitors.listen();
        if (heard.stopInput) {
            return 0;
        }
        if (heard.layoutNews) {
            settled = processes.now() + settleTime;
        }
        if (settled && processes.now() >= *settled) {
            settled.reset();
            if (monitors.refresh() && !followLayout()) {
                return 1;
            }
        }
        killOverdue();
        if (const std::optional<int> status = answerEnds()) {
            return *status;
        }
    }
}

std::optional<int> Leader::answerEnds()
{
    const auto endedOnItsOwn = [](const Saver& saver) { return saver.end && !saver.retired; };
    // A saver whose monitor has just gone may end before the news arrives: the layout is asked
    // first, and followed, before any end is answered.
    if (std::any_of(savers.begin(), savers.end(), endedOnItsOwn) && monitors.refresh() && !followLayout()) {
        return 1;
    }
    // A retired saver that has ended is done with.
    std::erase_if(savers, [](const Saver& saver) { return saver.end && saver.retired; });
    // Ended by its own key, button or close request, a saver ends them all; one that failed or
    // was killed ends them all too, with its message.
    const auto decides = std::find_if(savers.begin(), savers.end(), endedOnItsOwn);
    if (decides == savers.end()) {
        return std::nullopt;
    }
    if (decides->end->succeeded()) {
        return 0;
    }
    failed = *decides;
    savers.erase(decides);
    return 1;
}

void Leader::ended(const ProcessEvent& event)
{
    if (event.kind != ProcessEvent::Kind::Ended) {
        return;
    }
    for (Saver& saver : savers) {
        if (saver.process == event.process) {
            saver.end = event.end;
        }
    }
}

void Leader::killOverdue()
{
    for (Saver& saver : savers) {
        if (saver.retired && !saver.end && !saver.killed && processes.now() >= saver.killAt) {
            processes.kill(saver.process);
            saver.killed = true;
        }
    }
}

// Until the layout has settled, or a retired saver is overdue.
Moment Leader::nextDeadline(const std::optional<Moment>& settled) const
{
    Moment next = settled.value_or(never);
    for (const Saver& saver : savers) {
        if (saver.retired && !saver.end && !saver.killed) {
            next = std::min(next, saver.killAt);
        }
    }
    return next;
}

void Leader::stopAll()
{
    const auto running = [this] {
        return std::any_of(savers.begin(), savers.end(), [](const Saver& saver) { return !saver.end; });
    };
    for (const Saver& saver : savers) {
        if (!saver.end && !saver.retired) {
            processes.askToEnd(saver.process);
        }
    }
    // Once to give them time, and once more for those killed to be gone.
    for (const bool kill : {true, false}) {
        const Moment giveUp = processes.now() + patience;
        while (running() && processes.now() < giveUp) {
            const ProcessEvent event = processes.wait(giveUp);
            ended(event);
            if (event.kind == ProcessEvent::Kind::Input) {
                monitors.listen();
            }
        }
        for (Saver& saver : savers) {
            if (kill && !saver.end) {
                processes.kill(saver.process);
            }
        }
    }
}

void Leader::report() const
{
    if (!failed) {
        return;
    }
    out << failed->end->out << std::flush;
    err << failed->end->err;
    if (failed->end->signal != 0) {
        err << "mosaicDrift: the saver of monitor " << failed->number + 1 << " was ended by signal "
            << failed->end->signal << std::endl;
    }
    err << std::flush;
}

int leadSavers(Monitors& monitors, DisplayClaim* claim, const std::string& program,
               const std::vector<std::string>& arguments)
{
    const std::unique_ptr<Processes> processes = saverProcesses(monitors);
    if (!processes) {
        return 1;
    }
    return Leader(monitors, claim, *processes, program, arguments, std::cout, std::cerr).run();
}
