// The state of one run that the library's callbacks work on: the options,
// the password, the answers given so far and what was reported.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "Listing.h"
#include "Options.h"
#include "Passwords.h"
#include "Progress.h"

class StdoutExtraction;

// The member last announced, reported once its end is known.
struct PendingMember {
    bool active = false;
    std::string name;
    bool folder = false;
    bool crcOk = false;
    bool failed = false;
    bool declined = false;     // skipped for want of a password
    bool checkFailed = false;  // its CRC notice said damaged
    bool damageNoted = false;  // the archive's damage notice for it came
};

struct Session {
    explicit Session(const CliOptions& given);

    const CliOptions& options;
    // Overwriting as the run does it: the option, or its default.
    Overwrite overwrite;
    bool canAsk;
    PasswordSource passwords;
    ProgressBar bar;

    // The archive operated on: the one named, or the first volume of the
    // series when a later one was named.
    std::string archive;
    // Where the library extracts to, as handed to it.
    std::string destination;
    // -O: the extraction whose files go to standard output.
    StdoutExtraction* toStdout = nullptr;
    std::vector<ListEntry> listed;
    int announced = 0;       // members the operation took up
    int announcedFiles = 0;  // of them, files
    // A quiet pass that only counts the files the library takes up: nothing
    // is printed or asked.
    bool probing = false;
    int probedFiles = 0;
    int filesLeft = 0;  // files a run that ended early did not reach
    // list: messages wait until the members are printed, so that damage is
    // reported after the members before it.
    bool deferMessages = false;
    std::vector<std::string> deferred;
    PendingMember member;
    bool overwriteAll = false;
    bool overwriteNone = false;
    bool volumeRequested = false;  // the next volume was just asked for
    bool errorsReported = false;
    // Members not written because a file of their name exists and nobody
    // was there to ask.
    int keptExisting = 0;
    // Standard output failed (a closed pipe): the error number, 0 while fine.
    int outputError = 0;
    std::string lastAnnounced;  // the name of the member announced last
    bool damageSeen = false;    // a damaged place was passed over
    std::vector<TestOutcome> outcomes;
};

// The session the callbacks work on; set by the run for its duration.
extern Session* CurrentSession;

// Set by SIGINT and SIGTERM; the next state notice ends the operation.
extern volatile std::sig_atomic_t InterruptRequested;

// Prints "torvexa-cli: text" on standard error, clearing the progress bar
// and drawing it again below.
void ReportError(const std::string& text);
// The same for a note that is no error.
void ReportNote(const std::string& text);
// Prints the messages held back while messages were deferred.
void ReportDeferred();

// Prints the line of the pending member (extracted, tested or skipped; with
// test also damaged or lost), keeps test's outcome and clears it.
void FlushPendingMember();

// Flushes standard output; false, with the session's outputError set, once
// it failed. A closed pipe ends the run as an interrupt does.
bool OutputStillOpen();

// Whether the run is to end at the library's next notice.
bool StopRequested();
// The archive is damaged after the member announced last: its members
// there are lost. Reported on standard error and, with test, as an outcome.
void NoteDamagedPlace(const std::string& archive);
