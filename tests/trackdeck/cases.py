# SPDX-License-Identifier: MIT
"""trackdeck's cases: command line, drives, library -> stdout, stderr, status.

Each row is (library, words, hardware, fault, stdout, stderr, status), with
library 'classic', 'compat' or 'both'.  In the expected text {cd0} stands for
the name of drive 0 and {prog} for the program's path.  The drive sets and
the faults are written as lib/drives.py reads them; a call made to fail
fails with the text ERROR.

Time: the classic library's drive (fakecd) runs on a virtual clock that
moves only while trackdeck sleeps, by exactly the milliseconds slept, so
its positions are exact and a row takes no wall time.  The compatibility
library plays in real time and up to a quarter of a second ahead (it plays
in buffers): its few rows that move with time start far from a second's
boundary, and are marked RealTime.
"""
from lib.calls import ERROR
from trackdeck.texts import (DELAYED, DRIVE, DRIVES, EJECT, INIT, NO_CD,
                             NO_DRIVES, NO_NULL, OPEN, PAUSE, PLAY, POSITION,
                             RESUME, STATUS, STOP, TRACK, TRACKS, USAGE,
                             WRITE_FAILED)


class RealTime(tuple):
    """A row whose outcome moves with the compatibility library's real-time
    play: it holds at full speed only, so memcheck leaves it out."""


# Drives by name, as each library holds them (see lib/drives.py).
HARDWARE = {
    "none": {"classic": None, "compat": None},
    "disc": {"classic": "4499,4500,1,0,300d", "compat": [4498, 4500, 3, "data"]},
    "empty": {"classic": "empty", "compat": []},
    # Classic only; drive 2's disc starts at track 3.
    "three": {"classic": "4500;empty;3/75,4500", "compat": None},
    # One drive more than the classic library takes: it keeps 16.
    "seventeen": {"classic": ";".join(["76"] * 17), "compat": None},
    # Classic only: two tracks of a minute each.
    "minutes": {"classic": "4500,4500", "compat": None},
    # A full disc: 99 tracks, the most a disc holds.
    "tracks99": {"classic": ",".join(["76"] * 99), "compat": [76] * 99},
}


def drives(count):
    return DRIVES % count + "".join(
        DRIVE % (n, "/dev/fakecd%d" % n) for n in range(count))


ONE = DRIVES % 1 + DRIVE % (0, "{cd0}")
THREE = drives(3)
SIXTEEN = drives(16)
STOPPED = STATUS % (0, "stopped")
EMPTY = STATUS % (0, "tray empty")
USAGE = USAGE % "{prog}"


def track_table(entries, count=None):
    """The -list lines of ENTRIES, each (track, minutes, seconds, frames,
    kind); COUNT: the number of tracks the library says, if not theirs."""
    return TRACKS % (len(entries) if count is None else count) + "".join(
        TRACK % ((index,) + entry) for index, entry in enumerate(entries))


# Lengths round up to the next second without carrying: 4499 is 0:60.
CLASSIC_ENTRIES = [(1, 0, 60, 4499, "audio"), (2, 1, 0, 4500, "audio"),
                   (3, 0, 1, 1, "audio"), (4, 0, 0, 0, "audio"),
                   (5, 0, 4, 300, "data")]
CLASSIC_TRACKS = track_table(CLASSIC_ENTRIES)
# The compatibility library numbers its tracks from 0 and leaves a data
# track's number and length at 0.
COMPAT_TRACKS = track_table([(0, 0, 60, 4498, "audio"), (1, 1, 0, 4500, "audio"),
                             (2, 0, 1, 3, "audio"), (0, 0, 0, 0, "data")])
NO_TRACKS = TRACKS % 0

# The libraries' own texts.
COMPAT_HINT = ("INFO: This app is looking for CD-ROM drives, but no path was specified\n"
               "INFO: Set the SDL12COMPAT_FAKE_CDROM_PATH environment variable to a directory\n"
               "INFO: of MP3 files named trackXX.mp3 where XX is a track number in two digits\n"
               "INFO: from 01 to 99\n")
BAD_INDEX = "Invalid CD-ROM drive index"
IOCTL_EIO = "ioctl() error: Input/output error"


def track_lines(first_id, count):
    return track_table([(first_id + i, 0, 2, 76, "audio") for i in range(count)])


def playing(track, position, drive=0, word="playing"):
    minutes, seconds = position.split(":")
    return STATUS % (drive, word) + POSITION % (track, int(minutes), int(seconds))


CASES = [
    # The main path: the drive list, then the closing status of drive 0.
    ("both", [], "disc", None, ONE + STOPPED, "", 0),
    ("both", ["-status", "-status"], "disc", None, ONE + STOPPED, "", 0),
    # Lengths round up to the next second without carrying: 4499 is 0:60.
    ("classic", ["-list"], "disc", None, ONE + CLASSIC_TRACKS + STOPPED, "", 0),
    ("compat", ["-list"], "disc", None, ONE + COMPAT_TRACKS + STOPPED, "", 0),
    ("both", ["-list"], "empty", None, ONE + NO_TRACKS + EMPTY, "", 0),

    # No drive: one line, status 0, the command line never looked at.
    ("classic", ["-LIST", "7"], "none", None, NO_DRIVES, "", 0),
    ("compat", ["-LIST", "7"], "none", None, NO_DRIVES, COMPAT_HINT, 0),

    # The library does not start: even a bad command line gets only this.
    ("both", ["-LIST"], "disc", "sdlfault:SDL_Init", "", INIT % ERROR, 1),

    # The drive word: digits lead, only the first word, saturated at INT_MAX.
    ("classic", ["2x", "-list", "-play", "1"], "three", None,
     THREE + track_table([(3, 0, 1, 75, "audio"), (4, 1, 0, 4500, "audio")])
     + playing(4, "0:00", drive=2), "", 0),
    ("classic", ["1", "-play", "-list"], "three", None,
     THREE + NO_TRACKS + STATUS % (1, "tray empty"), NO_CD, 0),
    ("compat", ["2x", "-list"], "disc", None,
     ONE, OPEN % (2, BAD_INDEX), 2),
    ("both", ["2147483648", "-bogus"], "disc", None,
     ONE, OPEN % (2147483647, BAD_INDEX), 2),
    ("both", ["0", "-bogus"], "disc", "sdlfault:SDL_CDOpen", ONE,
     OPEN % (0, ERROR), 2),
    ("both", ["-1"], "disc", None, ONE, USAGE, 1),
    ("both", ["0", "0"], "disc", None, ONE, USAGE, 1),
    ("both", ["010"], "disc", None, ONE, OPEN % (10, BAD_INDEX), 2),

    # Play: the first number is an index into the table, not a track number.
    ("classic", ["-play"], "disc", None, ONE + playing(1, "0:00"), "", 0),
    ("compat", ["-play"], "disc", None, ONE + playing(0, "0:00"), "", 0),
    ("classic", ["-play", "1"], "disc", None, ONE + playing(2, "0:00"), "", 0),
    ("compat", ["-play", "1"], "disc", None, ONE + playing(1, "0:00"), "", 0),
    # 59 s and 74 frames into the track: the position is cut, not rounded.
    ("classic", ["-play", "0", "4499"], "minutes", None, ONE + playing(1, "0:59"), "", 0),
    # The position moves by the time slept: 75 frames are a second.
    ("classic", ["-play", "0", "0", "-sleep", "999"], "disc", None,
     ONE + DELAYED % 999 + playing(1, "0:00"), "", 0),
    ("classic", ["-play", "0", "0", "-sleep", "1000"], "disc", None,
     ONE + DELAYED % 1000 + playing(1, "0:01"), "", 0),
    RealTime(("compat", ["-play", "0", "50", "-sleep", "700"], "disc", None,
              ONE + DELAYED % 700 + playing(0, "0:01"), "", 0)),
    # All four numbers: the classic library stops 10 frames short of the 30
    # it is given, after 266.7 ms; then the drive is stopped.  The
    # compatibility library's 400 ms are given time to spare, for a play
    # that starts late on a busy or emulated processor.
    ("classic", ["-play", "0", "0", "0", "30", "-sleep", "266"], "disc", None,
     ONE + DELAYED % 266 + playing(1, "0:00"), "", 0),
    ("classic", ["-play", "0", "0", "0", "30", "-sleep", "267"], "disc", None,
     ONE + DELAYED % 267 + STOPPED, "", 0),
    RealTime(("compat", ["-play", "0", "0", "0", "30", "-sleep", "2000"], "disc", None,
              ONE + DELAYED % 2000 + STOPPED, "", 0)),
    # A fifth number is the next command word.
    ("both", ["-play", "0", "2", "1", "4", "5"], "disc", None, ONE, USAGE, 1),
    # A word that is no number ends the numbers and is read as a command.
    ("both", ["-play", "x"], "disc", None, ONE, USAGE, 1),
    ("both", ["-play", "1", "abc", "-list"], "disc", None, ONE, USAGE, 1),
    ("both", ["-play", "1", "-stop"], "disc", None, ONE + STOPPED, "", 0),
    # No disc: the numbers are still taken, the run goes on.
    ("both", ["-play", "1", "2", "-list"], "empty", None,
     ONE + NO_TRACKS + EMPTY, NO_CD, 0),
    ("classic", ["-play", "7", "-list"], "disc", None, ONE + CLASSIC_TRACKS + STOPPED,
     PLAY % (7, 0, 0, 0, "Invalid starting track"), 0),
    ("compat", ["-play", "7", "-list"], "disc", None, ONE + COMPAT_TRACKS + STOPPED,
     PLAY % (7, 0, 0, 0, "Invalid start track"), 0),
    ("classic", ["-play", "4"], "disc", None, ONE + STOPPED,
     PLAY % (4, 0, 0, 0, "Invalid starting frame for track 5"), 0),
    ("compat", ["-play", "3"], "disc", None, ONE + STOPPED,
     PLAY % (3, 0, 0, 0, "Invalid start frame"), 0),
    ("classic", ["-play", "0", "0", "1"], "disc", "fakecd:CDROMPLAYMSF=EIO", ONE + STOPPED,
     PLAY % (0, 0, 1, 0, IOCTL_EIO), 0),

    # Pause holds the position, paused is reported with it, resume goes on:
    # a second played, a minute paused, then 74 frames more.
    ("classic", ["-play", "0", "4445", "-pause"], "disc", None,
     ONE + playing(1, "0:59", word="paused"), "", 0),
    ("classic", ["-play", "0", "0", "-sleep", "1000", "-pause", "-sleep", "60000",
                 "-resume", "-sleep", "999"], "disc", None,
     ONE + DELAYED % 1000 + DELAYED % 60000 + DELAYED % 999 + playing(1, "0:01"), "", 0),
    # 4430 frames are 59.07 s, far from either end of the 0:59 of track 0.
    RealTime(("compat", ["-play", "0", "4430", "-pause", "-sleep", "1000", "-resume"],
              "disc", None, ONE + DELAYED % 1000 + playing(0, "0:59"), "", 0)),
    ("classic", ["-play", "-pause"], "disc", "fakecd:CDROMPAUSE=EIO", ONE + playing(1, "0:00"),
     PAUSE % IOCTL_EIO, 0),
    # On an empty tray the compatibility library refuses pause and resume;
    # the classic one does nothing, as the drive is not playing.
    ("classic", ["-pause", "-resume", "-stop", "-eject"], "empty", None, ONE + EMPTY, "", 0),
    ("compat", ["-pause", "-resume", "-stop", "-eject"], "empty", None, ONE + EMPTY,
     PAUSE % "Tray empty" + RESUME % "Tray empty", 0),
    # The library ignores a drive refusing stop or resume: only the call failing shows.
    ("classic", ["-play", "-pause", "-resume", "-stop"], "disc", "sdlfault:SDL_CDResume,SDL_CDStop",
     ONE + playing(1, "0:00", word="paused"),
     RESUME % ERROR + STOP % ERROR, 0),
    ("compat", ["-play", "-pause", "-resume", "-stop"], "disc", "sdlfault:SDL_CDResume,SDL_CDStop",
     ONE + playing(0, "0:00", word="paused"),
     RESUME % ERROR + STOP % ERROR, 0),
    # Every command that can fail failing: each is said, and the run goes on.
    ("both", ["-play", "-pause", "-resume", "-stop", "-eject"], "disc",
     "sdlfault:SDL_CDPlayTracks,SDL_CDPause,SDL_CDResume,SDL_CDStop,SDL_CDEject",
     ONE + STOPPED, PLAY % (0, 0, 0, 0, ERROR) + PAUSE % ERROR + RESUME % ERROR
     + STOP % ERROR + EJECT % ERROR, 0),

    # Eject empties the tray; the compatibility library keeps the table.
    ("classic", ["-play", "-eject", "-list", "-play"], "disc", None,
     ONE + NO_TRACKS + EMPTY, NO_CD, 0),
    ("compat", ["-play", "-eject", "-list", "-play"], "disc", None,
     ONE + COMPAT_TRACKS + EMPTY, NO_CD, 0),
    ("classic", ["-eject", "-list"], "disc", "fakecd:CDROMEJECT=EBUSY", ONE + CLASSIC_TRACKS + STOPPED,
     EJECT % "ioctl() error: Device or resource busy", 0),
    ("compat", ["-eject", "-list"], "disc", "sdlfault:SDL_CDEject", ONE + COMPAT_TRACKS + STOPPED,
     EJECT % ERROR, 0),
    # A drive the library cannot read is in an error state.
    ("classic", ["-list", "-play"], "disc", "fakecd:CDROMSUBCHNL=EBUSY",
     ONE + NO_TRACKS + STATUS % (0, "error state"), NO_CD, 0),

    # A record whose counts lie outside its table: no read past the table.
    ("classic", ["-list"], "disc", "record:150,0",
     ONE + track_table(CLASSIC_ENTRIES + [(170, 0, 0, 0, "audio")]
                       + [(0, 0, 0, 0, "audio")] * 94, count=150) + STOPPED, "", 0),
    ("classic", ["-play"], "disc", "record:5,5", ONE + STATUS % (0, "playing"), "", 0),
    ("both", ["-play"], "disc", "record:4,-1", ONE + STATUS % (0, "playing"), "", 0),
    ("compat", ["-play"], "disc", "record:4,4", ONE + STATUS % (0, "playing"), "", 0),

    # Sleep: one number, required.
    ("both", ["-sleep", "0", "-sleep", "5x"], "disc", None,
     ONE + DELAYED % 0 + DELAYED % 5 + STOPPED, "", 0),
    # Numbers are decimal, whatever their leading zeros or letters.
    ("both", ["-sleep", "010", "-sleep", "0x20", "-sleep", "09"], "disc", None,
     ONE + DELAYED % 10 + DELAYED % 0 + DELAYED % 9 + STOPPED, "", 0),
    ("classic", ["-play", "0", "0", "-sleep", "01000"], "disc", None,
     ONE + DELAYED % 1000 + playing(1, "0:01"), "", 0),
    ("both", ["-sleep"], "disc", None, ONE, USAGE, 1),
    ("classic", ["-list", "-sleep", "-list"], "disc", None, ONE + CLASSIC_TRACKS, USAGE, 1),
    ("compat", ["-list", "-sleep", "-list"], "disc", None, ONE + COMPAT_TRACKS, USAGE, 1),

    # Words are matched whole and by case.
    ("both", ["-LIST"], "disc", None, ONE, USAGE, 1),
    ("both", ["-list", "-stop", ""], "empty", None, ONE + NO_TRACKS, USAGE, 1),

    # Scale: every drive the library keeps is listed and can be used.
    ("classic", ["15", "-list", "-play"], "seventeen", None,
     SIXTEEN + track_lines(1, 1) + playing(1, "0:00", drive=15), "", 0),
    ("classic", ["16"], "seventeen", None,
     SIXTEEN, OPEN % (16, BAD_INDEX), 2),
    # A 99-track disc: the whole table, and play from its last track.
    ("classic", ["-list", "-play", "98"], "tracks99", None,
     ONE + track_lines(1, 99) + playing(99, "0:00"), "", 0),
    ("compat", ["-list", "-play", "98"], "tracks99", None,
     ONE + track_lines(0, 99) + playing(98, "0:00"), "", 0),
    # 100,000 words, every command among them, all carried out in turn.
    ("both", ["-play", "-pause", "-resume", "-stop", "-status"] * 20000, "disc", None,
     ONE + STOPPED, "", 0),
    ("both", ["-status"] * 99999 + ["-bogus"], "disc", None, ONE, USAGE, 1),
    ("both", ["-sleep", "0"] * 50000, "disc", None,
     ONE + DELAYED % 0 * 50000 + STOPPED, "", 0),
]

# Reports that cannot be written, by where the standard output goes:
#   full:    /dev/full (every write fails with ENOSPC)
#   nobody:  a pipe whose reader has gone, SIGPIPE at its default: the
#            program is killed by it (-13 here, 141 in the shell)
#   ignored: the same pipe with SIGPIPE ignored, as a parent may hand it on
# Rows: (library, words, hardware, fault, sink, stderr, status).
FULL = WRITE_FAILED % "No space left on device"
PIPE = WRITE_FAILED % "Broken pipe"
WRITES = [
    ("both", ["-list"], "disc", None, "full", FULL, 1),
    # One line however much is lost, also once the buffer has overflowed.
    ("both", ["-list"] * 2000, "disc", None, "full", FULL, 1),
    ("both", ["-play", "-eject", "-play", "-sleep", "0"], "disc", None, "full",
     NO_CD + FULL, 1),
    # An end that already failed keeps its status.
    ("both", ["-list", "-bogus"], "disc", None, "full", USAGE + FULL, 1),
    ("both", ["5", "-list"], "disc", None, "full",
     OPEN % (5, BAD_INDEX) + FULL, 2),
    # The lone no-drive line is a report too.
    ("classic", [], "none", None, "full", FULL, 1),
    ("compat", [], "none", None, "full", COMPAT_HINT + FULL, 1),
    # Nothing was written, so nothing is lost.
    ("both", ["-list"], "disc", "sdlfault:SDL_Init", "full",
     INIT % ERROR, 1),
    ("both", ["-list"], "disc", None, "nobody", "", -13),
    ("both", ["-list", "-bogus"], "disc", None, "nobody", USAGE, -13),
    ("both", ["-list"], "disc", None, "ignored", PIPE, 1),
    ("both", ["-list", "-bogus"], "disc", None, "ignored", USAGE + PIPE, 1),
]

# The library calls of a run that change the drive or the library, as
# sdlfault logs them, and the exit status: the numbers -play hands on, what
# follows a failing call, and how each end shuts down (the drive closed
# before the library).  The queries SDL_CDNumDrives and SDL_CDStatus are
# left out: how often they are asked says nothing.
CALLS = [
    ("both", ["-play", "1", "-stop", "-status"], "disc", None,
     ["SDL_Init 0x100 -> 0", "SDL_CDOpen 0 -> cd", "SDL_CDPlayTracks 1 0 0 0 -> 0",
      "SDL_CDStop -> 0", "SDL_CDClose", "SDL_Quit"], 0),
    ("both", ["-play", "-play", "0", "1", "2", "-bogus"], "disc", None,
     ["SDL_Init 0x100 -> 0", "SDL_CDOpen 0 -> cd", "SDL_CDPlayTracks 0 0 0 0 -> 0",
      "SDL_CDPlayTracks 0 1 2 0 -> 0", "SDL_CDClose", "SDL_Quit"], 1),
    ("both", ["-play", "3", "0", "2", "-pause"], "disc", "sdlfault:SDL_CDPlayTracks",
     ["SDL_Init 0x100 -> 0", "SDL_CDOpen 0 -> cd", "SDL_CDPlayTracks 3 0 2 0 -> FAIL",
      "SDL_CDPause -> 0", "SDL_CDClose", "SDL_Quit"], 0),
    ("both", ["5", "-list"], "disc", None,
     ["SDL_Init 0x100 -> 0", "SDL_CDOpen 5 -> NULL", "SDL_Quit"], 2),
    ("both", ["-list"], "none", None, ["SDL_Init 0x100 -> 0", "SDL_Quit"], 0),
    ("both", ["-list"], "disc", "sdlfault:SDL_Init", ["SDL_Init 0x100 -> FAIL"], 1),
]

# Runs stopped by a signal in a long sleep, the standard output going to a
# file: the signal ends trackdeck at once, as it ends other tools, and the
# file holds all that was printed before the sleep.  The classic drive is on
# the real clock here, so that the sleep lasts.  Rows: (library, words,
# hardware, signals ignored as the run starts, signals sent, stdout, status).
FOREVER = ["-sleep", "2147483647"]
INTERRUPTS = [
    ("both", ["-play"] + FOREVER, "disc", "", ["INT"], ONE, -2),
    ("both", ["-play"] + FOREVER, "disc", "", ["TERM"], ONE, -15),
    ("classic", ["-list", "-sleep", "0", "-play"] + FOREVER, "disc", "", ["INT"],
     ONE + CLASSIC_TRACKS + DELAYED % 0, -2),
    ("compat", ["-list", "-sleep", "0", "-play"] + FOREVER, "disc", "", ["INT"],
     ONE + COMPAT_TRACKS + DELAYED % 0, -2),
    # A signal ignored by the parent (a background job of a script) stays so.
    ("both", ["-play"] + FOREVER, "disc", "INT", ["INT", "TERM"], ONE, -15),
]

# Standard descriptors closed as trackdeck starts (a shell's '>&-'): each is
# held on /dev/null, so that no drive, file or device of the library takes
# its number.  A report sent to a closed standard output is still lost, and
# said so.  On the compatibility library the audio goes to a file (its disk
# driver) that would take the first free number; it must hold none of
# trackdeck's lines.  Rows: (library, words, hardware, redirections, stdout,
# stderr, status); 'no /dev/null' runs with an empty /dev.
CLOSED = [
    ("both", ["-play", "-stop"], "disc", "<&-", ONE + STOPPED, "", 0),
    ("both", ["-play", "-sleep", "0", "-list"], "disc", ">&-", "",
     WRITE_FAILED % "Bad file descriptor", 1),
    ("both", ["-play", "9", "-sleep", "0"], "disc", "2>&-",
     ONE + DELAYED % 0 + STOPPED, "", 0),
    ("both", ["-play", "9", "-sleep", "0"], "disc", "<&- >&- 2>&-", "", "", 1),
    ("both", ["-list"], "disc", "no /dev/null, >&-", "",
     NO_NULL % "No such file or directory", 1),
]
