#pragma once

#include "group/DisplayClaim.h"
#include "group/Monitors.h"
#include "system/Processes.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// The leader of one saver per monitor, each a process of its own. To the host they are one
// program: the leader stays until the end; a stop request to it, a key or a button that reaches
// the covers, or a saver that ends on its own ends them all, with that saver's status; and no
// saver outlives it. The monitors may come and go meanwhile: once news of the layout has been
// quiet for a moment, the saver of a monitor that went is retired (asked to end, killed if it
// lingers, and how it ends is nobody's concern), and a monitor that came gets a saver with a
// number never used before. This is the policy alone: the monitors and the processes are the
// platform's.
class Leader {
public:
    // How long news of the layout must be quiet before the savers follow it: a dock's outputs
    // come up one after the other, and a client's change may be told before it is made.
    static constexpr auto settleTime = std::chrono::milliseconds(100);
    // How long a saver asked to end has before it is killed.
    static constexpr auto patience = std::chrono::seconds(2);

    // Starts `file` with `arguments` for each saver; what a failed one printed goes to `out` and
    // `err`, as do the leader's own messages. The display's `claim`, where there is one, is let
    // go as soon as the leader decides to stop.
    Leader(Monitors& monitors, DisplayClaim* claim, Processes& processes, std::string file,
           std::vector<std::string> arguments, std::ostream& out, std::ostream& err);

    // Covers the monitors, starts their savers and leads them until the end. Returns 0 when they
    // were ended as a saver is ended; 1 when one of them failed, after passing on what that one
    // printed (what the others printed is dropped, so a failure is reported once), or when a
    // saver could not be started.
    int run();

private:
    struct Saver {
        int process = -1;
        // The monitor it covers, and its number among all the savers started (from 0): its
        // colours, and its name in messages.
        Monitor monitor;
        int number = 0;
        // Ended by the leader because its monitor went: it must have ended by `killAt`.
        bool retired = false;
        Moment killAt;
        bool killed = false;
        std::optional<ProcessEnd> end;
    };

    // Makes the savers match the monitors' list; false when a saver could not be started.
    bool followLayout();
    bool start(const MonitorPlace& place);
    void retire(Saver& saver);
    // Waits for what ends the savers, following the layout meanwhile; returns the status.
    int lead();
    // The status that the savers that have ended decide, if they decide one.
    std::optional<int> answerEnds();
    void ended(const ProcessEvent& event);
    void killOverdue();
    Moment nextDeadline(const std::optional<Moment>& settled) const;
    // Asks every saver still running to end, and kills those that do not in time.
    void stopAll();
    void report() const;

    Monitors& monitors;
    DisplayClaim* claim;
    Processes& processes;
    std::string file;
    std::vector<std::string> arguments;
    std::ostream& out;
    std::ostream& err;
    std::vector<Saver> savers;
    int nextNumber = 0;
    std::optional<Saver> failed;
};
