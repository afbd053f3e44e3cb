# SPDX-License-Identifier: MIT
"""trackdeck's cases: command line, drives, library -> stdout, stderr, status.

Every row is a Case (below), its fields named.  In the expected text {cd0}
stands for the name of drive 0 and {prog} for the program's path.  The
drive sets and the faults are written as lib/drives.py reads them; a call
made to fail fails with the text ERROR.

Time: the classic library's drive (fakecd) runs on a virtual clock that
moves only while trackdeck sleeps, by exactly the milliseconds slept, so
its positions are exact and a row takes no wall time.  The compatibility
library plays in real time and up to a quarter of a second ahead (it plays
in buffers): its few rows that move with time start far from a second's
boundary, and are marked realtime.
"""
from dataclasses import KW_ONLY, dataclass

from lib.calls import ERROR
from trackdeck.texts import (DELAYED, DRIVE, DRIVES, EJECT, INIT, KEPT_SHUT,
                             NO_CD, NO_DRIVES, NO_NULL, OPEN, PAUSE, PLAY,
                             POSITION, RESUME, STATUS, STOP, TRACK, TRACKS,
                             USAGE, WRITE_FAILED)


@dataclass
class Case:
    """One run of trackdeck and what it must give.

    name:     what the row shows; --only picks rows by it
    library:  "classic", "compat" or "both"
    words:    the command line after the program's name
    hardware: the drives, by their name in HARDWARE
    fault:    the fault the run is given, as lib/drives.py reads it
    stdout, stderr, status: what it must print, and its exit status (a
              negative status: killed by that signal)
    env:      more settings of its environment
    empty_argv: started with an empty argument list, not even the program's
              name (testtools/emptyargv); WORDS is then []
    realtime: its outcome moves with the compatibility library's real-time
              play: it holds at full speed only, so memcheck leaves it out

    How it runs, when not with both outputs read (one field at most):
    calls:    the library calls it must make that change the drive or the
              library, as sdlfault logs them (then only these and the
              status are compared)
    sink:     where its standard output goes (see WRITES)
    signals:  sent to it in a sleep, its standard output going to a file,
              once what comes before the sleep is printed (see INTERRUPTS)
    held:     with signals or a sink: the call after which sdlfault stops
              the program; the signals are sent, or the sink changes,
              while it is held, and then it goes on (SIGCONT)
    redirect: the standard descriptors it starts with closed (see CLOSED)
    whole_lines: its standard error is read write by write (lib.writes):
              each line must be written whole, in a write of its own
    """
    name: str
    library: str
    words: list
    _: KW_ONLY
    hardware: str = "disc"
    fault: str = None
    stdout: str = ""
    stderr: str = ""
    status: int = 0
    env: dict = None
    empty_argv: bool = False
    realtime: bool = False
    calls: list = None
    sink: str = None
    signals: list = None
    ignored: str = ""       # with signals: the signals ignored as it starts
    held: str = None
    redirect: str = None
    whole_lines: bool = False
    drive: tuple = ()
    undriven: str = None


# Drives by name, as each library holds them (see lib/drives.py).
DISC = "4499,4500,1,0,300d"
HARDWARE = {
    "none": {"classic": None, "compat": None},
    "disc": {"classic": DISC, "compat": [4498, 4500, 3, "data"]},
    "empty": {"classic": "empty", "compat": []},
    # Classic only; drive 2's disc starts at track 3.
    "three": {"classic": "4500;empty;3/75,4500", "compat": None},
    # One drive more than the classic library takes: it keeps 16.
    "seventeen": {"classic": ";".join(["76"] * 17), "compat": None},
    # Classic only: two tracks of a minute each.
    "minutes": {"classic": "4500,4500", "compat": None},
    # A full disc: 99 tracks, the most a disc holds.
    "tracks99": {"classic": ",".join(["76"] * 99), "compat": [76] * 99},
    # Classic only: drives that answer as real ones were seen to (fakecd's
    # quirks).  A tray locked while a disc is in, as udev locks it; the
    # lead-out after a data track marked 0x6, also on a disc of one data
    # track; no sub-channel command, alone and before a drive that has
    # one; a stopped drive's sub-channel at the last position it gave, or
    # all zeros, also with no disc.
    "locked": {"classic": "locked " + DISC, "compat": None},
    "leadout6": {"classic": "leadout6 " + DISC, "compat": None},
    "leadout6, a data disc": {"classic": "leadout6 300d", "compat": None},
    "nosubchnl": {"classic": "nosubchnl " + DISC, "compat": None},
    "nosubchnl, then a drive": {"classic": "nosubchnl empty;4500",
                                "compat": None},
    "stophere": {"classic": "stophere " + DISC, "compat": None},
    "stopzero": {"classic": "stopzero " + DISC, "compat": None},
    "stopzero, empty": {"classic": "stopzero empty", "compat": None},
}


# The legs of `make drives` (releases/drives.sh) by their drives: "cdemu",
# CDEmu's drive holding the row's disc as a CUE/BIN image; "qemu scsi",
# QEMU's SCSI drive with a data disc (for the rows whose output does not
# show the disc's tracks), with no disc, or with its tray open (for the
# rows of an empty tray); "qemu ide", QEMU's IDE drive, which has no
# sub-channel command.
CDEMU = ("cdemu",)
EITHER = ("cdemu", "qemu scsi")
UNLOCKED = ("cdemu, unlocked", "qemu scsi, unlocked")
# Why a row on the virtual clock is left out on a real one, whose clock
# is not ideal (CDEmu's moved 72 frames a second) and moves while the
# program starts: only whole seconds, one low at most, are held there.
EXACT = "the virtual clock's exact positions, to the frame"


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
# A call made to fail returns -2, as a library may whose manual says only
# "negative".
NEGATIVE = {"SDLFAULT_RESULT": "-2"}
IOCTL_EIO = "ioctl() error: Input/output error"


def track_lines(first_id, count):
    return track_table([(first_id + i, 0, 2, 76, "audio") for i in range(count)])


def playing(track, position, drive=0, word="playing"):
    minutes, seconds = position.split(":")
    return STATUS % (drive, word) + POSITION % (track, int(minutes), int(seconds))


CASES = [
    # The main path: the drive list, then the closing status of drive 0.
    Case("no words: the drive list and drive 0's status", "both", [], drive=EITHER,
         stdout=ONE + STOPPED),
    Case("-status prints nothing where it stands", "both", ["-status", "-status"],
         drive=EITHER, stdout=ONE + STOPPED),
    # The list ends at once; the environment's strings after it are no words.
    Case("an empty argument list", "both", [], empty_argv=True, stdout=ONE + STOPPED),
    # Lengths round up to the next second without carrying: 4499 is 0:60.
    Case("the track table", "classic", ["-list"], drive=CDEMU,
         stdout=ONE + CLASSIC_TRACKS + STOPPED),
    Case("the track table", "compat", ["-list"],
         stdout=ONE + COMPAT_TRACKS + STOPPED),
    Case("the track table of an empty tray", "both", ["-list"], hardware="empty",
         drive=EITHER, stdout=ONE + NO_TRACKS + EMPTY),

    # No drive: one line, status 0, the command line never looked at.
    Case("no drive", "classic", ["-LIST", "7"], hardware="none", stdout=NO_DRIVES),
    Case("no drive", "compat", ["-LIST", "7"], hardware="none", stdout=NO_DRIVES,
         stderr=COMPAT_HINT),

    # The library does not start: even a bad command line gets only this.
    Case("the library does not start", "both", ["-LIST"], fault="sdlfault:SDL_Init",
         stderr=INIT % ERROR, status=1),
    Case("the library does not start, saying -2", "both", ["-LIST"],
         fault="sdlfault:SDL_Init", env=NEGATIVE, stderr=INIT % ERROR, status=1),

    # The drive word: digits lead, only the first word, saturated at INT_MAX.
    Case("the drive word's digits pick the drive", "classic",
         ["2x", "-list", "-play", "1"], hardware="three",
         stdout=THREE + track_table([(3, 0, 1, 75, "audio"), (4, 1, 0, 4500, "audio")])
         + playing(4, "0:00", drive=2)),
    Case("drive 1, an empty tray", "classic", ["1", "-play", "-list"], hardware="three",
         stdout=THREE + NO_TRACKS + STATUS % (1, "tray empty"), stderr=NO_CD),
    Case("the drive word's digits pick the drive", "compat", ["2x", "-list"],
         stdout=ONE, stderr=OPEN % (2, BAD_INDEX), status=2),
    Case("a drive number past INT_MAX reads as INT_MAX", "both",
         ["2147483648", "-bogus"], stdout=ONE, stderr=OPEN % (2147483647, BAD_INDEX),
         status=2),
    Case("the drive does not open: the words are never read", "both", ["0", "-bogus"],
         fault="sdlfault:SDL_CDOpen", stdout=ONE, stderr=OPEN % (0, ERROR), status=2),
    Case("-1 is no drive number but a word", "both", ["-1"], stdout=ONE, stderr=USAGE,
         status=1),
    Case("only the first word is a drive number", "both", ["0", "0"], stdout=ONE,
         stderr=USAGE, status=1),
    Case("a drive number is decimal", "both", ["010"], stdout=ONE,
         stderr=OPEN % (10, BAD_INDEX), status=2),

    # Play: the first number is an index into the table, not a track number.
    Case("-play plays the disc", "classic", ["-play"],
         drive=CDEMU, stdout=ONE + playing(1, "0:00")),
    Case("-play plays the disc", "compat", ["-play"], stdout=ONE + playing(0, "0:00")),
    Case("-play's first number is an index", "classic", ["-play", "1"], drive=CDEMU,
         stdout=ONE + playing(2, "0:00")),
    Case("-play's first number is an index", "compat", ["-play", "1"],
         stdout=ONE + playing(1, "0:00")),
    # 59 s and 74 frames into the track: the position is cut, not rounded.
    Case("the position is cut to the second", "classic", ["-play", "0", "4499"],
         undriven=EXACT, hardware="minutes", stdout=ONE + playing(1, "0:59")),
    # The position moves by the time slept: 75 frames are a second.
    Case("999 ms played are 0:00", "classic", ["-play", "0", "0", "-sleep", "999"],
         drive=CDEMU, stdout=ONE + DELAYED % 999 + playing(1, "0:00")),
    Case("1000 ms played are 0:01", "classic", ["-play", "0", "0", "-sleep", "1000"],
         drive=CDEMU, stdout=ONE + DELAYED % 1000 + playing(1, "0:01")),
    Case("50 frames and 700 ms played are 0:01", "compat",
         ["-play", "0", "50", "-sleep", "700"],
         stdout=ONE + DELAYED % 700 + playing(0, "0:01"), realtime=True),
    # All four numbers: the classic library stops 10 frames short of the 30
    # it is given, after 266.7 ms; then the drive is stopped.  The
    # compatibility library's 400 ms are given time to spare, for a play
    # that starts late on a busy or emulated processor.
    Case("-play of 30 frames still plays at 266 ms", "classic",
         ["-play", "0", "0", "0", "30", "-sleep", "266"], undriven=EXACT,
         stdout=ONE + DELAYED % 266 + playing(1, "0:00")),
    Case("-play of 30 frames has stopped at 267 ms", "classic",
         ["-play", "0", "0", "0", "30", "-sleep", "267"], undriven=EXACT,
         stdout=ONE + DELAYED % 267 + STOPPED),
    Case("-play of 30 frames has stopped at 2000 ms", "compat",
         ["-play", "0", "0", "0", "30", "-sleep", "2000"],
         stdout=ONE + DELAYED % 2000 + STOPPED, realtime=True),
    # A fifth number is the next command word.
    Case("-play takes four numbers at most", "both", ["-play", "0", "2", "1", "4", "5"],
         stdout=ONE, stderr=USAGE, status=1),
    # A word that is no number ends the numbers and is read as a command.
    Case("-play followed by a word that is no number", "both", ["-play", "x"],
         stdout=ONE, stderr=USAGE, status=1),
    Case("-play's numbers end at the first word that is none", "both",
         ["-play", "1", "abc", "-list"], stdout=ONE, stderr=USAGE, status=1),
    Case("-play's numbers end at the next command", "both", ["-play", "1", "-stop"],
         drive=CDEMU, stdout=ONE + STOPPED),
    # No disc: the numbers are still taken, the run goes on.
    Case("-play on an empty tray", "both", ["-play", "1", "2", "-list"], drive=EITHER,
         hardware="empty", stdout=ONE + NO_TRACKS + EMPTY, stderr=NO_CD),
    Case("-play of a track past the disc", "classic", ["-play", "7", "-list"],
         drive=CDEMU, stdout=ONE + CLASSIC_TRACKS + STOPPED,
         stderr=PLAY % (7, 0, 0, 0, "Invalid starting track")),
    Case("-play of a track past the disc", "compat", ["-play", "7", "-list"],
         stdout=ONE + COMPAT_TRACKS + STOPPED,
         stderr=PLAY % (7, 0, 0, 0, "Invalid start track")),
    Case("-play of an empty track", "classic", ["-play", "4"],
         drive=CDEMU, stdout=ONE + STOPPED,
         stderr=PLAY % (4, 0, 0, 0, "Invalid starting frame for track 5")),
    Case("-play of an empty track", "compat", ["-play", "3"], stdout=ONE + STOPPED,
         stderr=PLAY % (3, 0, 0, 0, "Invalid start frame")),
    # Index 4 is a data track, skipped for the lead-out after it; marked as
    # data too (0x6), the lead-out is skipped for the entry past the table,
    # on a data disc too.
    Case("-play of a data track, the lead-out marked 0x6", "classic",
         ["-list", "-play", "4", "-play"], hardware="leadout6",
         undriven="QEMU's lead-out of 0x6 follows its data disc, which has no"
         " audio track to show it",
         stdout=ONE + CLASSIC_TRACKS + playing(1, "0:00"),
         stderr=PLAY % (4, 0, 0, 0, "Invalid starting frame for track 6")),
    Case("-play of a data disc, the lead-out marked 0x6", "classic", ["-list", "-play"],
         hardware="leadout6, a data disc",
         stdout=ONE + track_table([(1, 0, 4, 300, "data")]) + STOPPED,
         stderr=PLAY % (0, 0, 0, 0, "Invalid starting frame for track 2")),
    Case("-play refused by the drive", "classic", ["-play", "0", "0", "1"],
         fault="fakecd:CDROMPLAYMSF=EIO", stdout=ONE + STOPPED,
         stderr=PLAY % (0, 0, 1, 0, IOCTL_EIO)),

    # Pause holds the position, paused is reported with it, resume goes on:
    # a second played, a minute paused, then 74 frames more.
    Case("-pause holds the position", "classic", ["-play", "0", "4445", "-pause"],
         drive=CDEMU, stdout=ONE + playing(1, "0:59", word="paused")),
    Case("-pause and -resume", "classic",
         ["-play", "0", "0", "-sleep", "1000", "-pause", "-sleep", "60000",
          "-resume", "-sleep", "999"],
         undriven="a minute paused, which the virtual clock makes take no time",
         stdout=ONE + DELAYED % 1000 + DELAYED % 60000 + DELAYED % 999
         + playing(1, "0:01")),
    # 4430 frames are 59.07 s, far from either end of the 0:59 of track 0.
    Case("-pause and -resume", "compat",
         ["-play", "0", "4430", "-pause", "-sleep", "1000", "-resume"],
         stdout=ONE + DELAYED % 1000 + playing(0, "0:59"), realtime=True),
    Case("-pause refused by the drive", "classic", ["-play", "-pause"],
         fault="fakecd:CDROMPAUSE=EIO", stdout=ONE + playing(1, "0:00"),
         stderr=PAUSE % IOCTL_EIO),
    # On an empty tray the compatibility library refuses pause and resume;
    # the classic one does nothing, as the drive is not playing.
    Case("the drive commands on an empty tray", "classic",
         ["-pause", "-resume", "-stop", "-eject"], hardware="empty", drive=EITHER,
         stdout=ONE + EMPTY),
    Case("the drive commands on an empty tray", "compat",
         ["-pause", "-resume", "-stop", "-eject"], hardware="empty",
         stdout=ONE + EMPTY, stderr=PAUSE % "Tray empty" + RESUME % "Tray empty"),
    # The library ignores a drive refusing stop or resume: only the call failing shows.
    Case("-resume and -stop failing", "classic", ["-play", "-pause", "-resume", "-stop"],
         fault="sdlfault:SDL_CDResume,SDL_CDStop",
         stdout=ONE + playing(1, "0:00", word="paused"),
         stderr=RESUME % ERROR + STOP % ERROR),
    Case("-resume and -stop failing", "compat", ["-play", "-pause", "-resume", "-stop"],
         fault="sdlfault:SDL_CDResume,SDL_CDStop",
         stdout=ONE + playing(0, "0:00", word="paused"),
         stderr=RESUME % ERROR + STOP % ERROR),
    # Every command that can fail failing: each is said, and the run goes on.
    Case("every drive command failing", "both",
         ["-play", "-pause", "-resume", "-stop", "-eject"],
         fault="sdlfault:SDL_CDPlayTracks,SDL_CDPause,SDL_CDResume,SDL_CDStop,SDL_CDEject",
         stdout=ONE + STOPPED, stderr=PLAY % (0, 0, 0, 0, ERROR) + PAUSE % ERROR
         + RESUME % ERROR + STOP % ERROR + EJECT % ERROR),
    Case("every drive command failing, saying -2", "both",
         ["-play", "-pause", "-resume", "-stop", "-eject"],
         fault="sdlfault:SDL_CDPlayTracks,SDL_CDPause,SDL_CDResume,SDL_CDStop,SDL_CDEject",
         env=NEGATIVE, stdout=ONE + STOPPED, stderr=PLAY % (0, 0, 0, 0, ERROR)
         + PAUSE % ERROR + RESUME % ERROR + STOP % ERROR + EJECT % ERROR),

    # Eject empties the tray; the compatibility library keeps the table.
    Case("-eject empties the tray", "classic", ["-play", "-eject", "-list", "-play"],
         drive=("cdemu, unlocked",), stdout=ONE + NO_TRACKS + EMPTY, stderr=NO_CD),
    Case("-eject empties the tray", "compat", ["-play", "-eject", "-list", "-play"],
         stdout=ONE + COMPAT_TRACKS + EMPTY, stderr=NO_CD),
    Case("-eject refused by the drive", "classic", ["-eject", "-list"],
         fault="fakecd:CDROMEJECT=EBUSY", stdout=ONE + CLASSIC_TRACKS + STOPPED,
         stderr=EJECT % "ioctl() error: Device or resource busy"),
    Case("-eject failing", "compat", ["-eject", "-list"], fault="sdlfault:SDL_CDEject",
         stdout=ONE + COMPAT_TRACKS + STOPPED, stderr=EJECT % ERROR),
    # The drive refuses with a positive answer, which the library takes for
    # success: the disc still in is said, and the disc plays on.
    Case("-eject of a locked tray", "classic", ["-play", "-eject", "-list", "-play"],
         drive=("cdemu, locked",),
         hardware="locked", stdout=ONE + CLASSIC_TRACKS + playing(1, "0:00"),
         stderr=EJECT % KEPT_SHUT),
    # A drive without a sub-channel command is none, disc in or not: the
    # library's probe at start drops it.
    Case("a drive with no sub-channel", "classic", ["-list"], hardware="nosubchnl",
         drive=("qemu ide",), stdout=NO_DRIVES),
    Case("a drive with no sub-channel, then one with it", "classic", ["-list"],
         hardware="nosubchnl, then a drive",
         stdout=DRIVES % 1 + DRIVE % (0, "/dev/fakecd1")
         + track_table([(1, 1, 0, 4500, "audio")]) + STOPPED),
    # A drive the library cannot read is in an error state.
    Case("a drive that cannot be read", "classic", ["-list", "-play"],
         fault="fakecd:CDROMSUBCHNL=EBUSY",
         stdout=ONE + NO_TRACKS + STATUS % (0, "error state"), stderr=NO_CD),

    # A stopped drive's sub-channel, at track 1, where it stopped or all
    # zeros: the same words, from the start and after a play; all zeros
    # with no disc is an empty tray, also after an eject.
    *[Case("a stopped drive, its sub-channel %s, %s" % (answer, when), "classic",
           words, hardware=hardware, drive=CDEMU, stdout=ONE + report + STOPPED)
      for hardware, answer in (("disc", "at track 1"), ("stophere", "where it stopped"),
                               ("stopzero", "all zeros"))
      for when, words, report in (
          ("from the start", ["-list", "-pause", "-resume", "-stop"], CLASSIC_TRACKS),
          ("after a play", ["-play", "1", "-sleep", "2000", "-stop", "-list"],
           DELAYED % 2000 + CLASSIC_TRACKS))],
    Case("an empty tray, its sub-channel all zeros", "classic", ["-list", "-play"],
         drive=("qemu scsi",),
         hardware="stopzero, empty", stdout=ONE + NO_TRACKS + EMPTY, stderr=NO_CD),
    Case("-eject, the sub-channel all zeros after it", "classic",
         ["-eject", "-list", "-play"], hardware="stopzero", drive=UNLOCKED,
         stdout=ONE + NO_TRACKS + EMPTY, stderr=NO_CD),

    # A record whose counts lie outside its table: no read past the table.
    Case("a track count past the table", "classic", ["-list"], fault="record:150,0",
         stdout=ONE + track_table(CLASSIC_ENTRIES + [(170, 0, 0, 0, "audio")]
                                  + [(0, 0, 0, 0, "audio")] * 94, count=150)
         + STOPPED),
    Case("a current track past the disc", "classic", ["-play"], fault="record:5,5",
         stdout=ONE + STATUS % (0, "playing")),
    Case("a current track below the table", "both", ["-play"], fault="record:4,-1",
         stdout=ONE + STATUS % (0, "playing")),
    Case("a current track past the disc", "compat", ["-play"], fault="record:4,4",
         stdout=ONE + STATUS % (0, "playing")),

    # Values no library gives, made by sdlfault: every status and track
    # type without a word of its own is "unknown"; a status of 2 or more
    # has the position, one not above 0 is no disc.
    Case("a status of 4", "classic", ["-play"], fault="status:4",
         stdout=ONE + playing(1, "0:00", word="unknown")),
    Case("a status of 4", "compat", ["-play"], fault="status:4",
         stdout=ONE + playing(0, "0:00", word="unknown")),
    Case("a status of 7", "classic", ["-play"], fault="status:7",
         stdout=ONE + playing(1, "0:00", word="unknown")),
    Case("a status of 7", "compat", ["-play"], fault="status:7",
         stdout=ONE + playing(0, "0:00", word="unknown")),
    Case("a status of -2", "both", ["-play"], fault="status:-2",
         stdout=ONE + STATUS % (0, "unknown"), stderr=NO_CD),
    Case("track types of 1, 2, 5 and 255", "classic", ["-list"],
         fault="types:1,2,5,255",
         stdout=ONE + track_table([entry[:4] + ("unknown",)
                                   for entry in CLASSIC_ENTRIES[:4]]
                                  + CLASSIC_ENTRIES[4:]) + STOPPED),
    Case("track types of 1, 2, 5 and 255", "compat", ["-list"],
         fault="types:1,2,5,255",
         stdout=ONE + track_table([(0, 0, 60, 4498, "unknown"),
                                   (1, 1, 0, 4500, "unknown"),
                                   (2, 0, 1, 3, "unknown"),
                                   (0, 0, 0, 0, "unknown")]) + STOPPED),

    # Sleep: one number, required.
    Case("-sleep takes the number's digits", "both", ["-sleep", "0", "-sleep", "5x"],
         stdout=ONE + DELAYED % 0 + DELAYED % 5 + STOPPED),
    # Numbers are decimal, whatever their leading zeros or letters.
    Case("-sleep's number is decimal", "both",
         ["-sleep", "010", "-sleep", "0x20", "-sleep", "09"],
         stdout=ONE + DELAYED % 10 + DELAYED % 0 + DELAYED % 9 + STOPPED),
    Case("-sleep's leading zeros", "classic", ["-play", "0", "0", "-sleep", "01000"],
         drive=CDEMU, stdout=ONE + DELAYED % 1000 + playing(1, "0:01")),
    Case("-sleep without its number, last", "both", ["-sleep"], stdout=ONE,
         stderr=USAGE, status=1),
    Case("-sleep without its number, before a command", "classic",
         ["-list", "-sleep", "-list"], stdout=ONE + CLASSIC_TRACKS, stderr=USAGE,
         status=1),
    Case("-sleep without its number, before a command", "compat",
         ["-list", "-sleep", "-list"], stdout=ONE + COMPAT_TRACKS, stderr=USAGE,
         status=1),

    # Words are matched whole and by case.
    Case("words are matched by case", "both", ["-LIST"], stdout=ONE, stderr=USAGE,
         status=1),
    Case("an empty word is no command", "both", ["-list", "-stop", ""],
         hardware="empty", stdout=ONE + NO_TRACKS, stderr=USAGE, status=1),

    # Scale: every drive the library keeps is listed and can be used.
    Case("the last of 16 drives", "classic", ["15", "-list", "-play"],
         hardware="seventeen",
         stdout=SIXTEEN + track_lines(1, 1) + playing(1, "0:00", drive=15)),
    Case("a 17th drive is not kept", "classic", ["16"], hardware="seventeen",
         stdout=SIXTEEN, stderr=OPEN % (16, BAD_INDEX), status=2),
    # A 99-track disc: the whole table, and play from its last track.
    Case("a disc of 99 tracks", "classic", ["-list", "-play", "98"], drive=CDEMU,
         hardware="tracks99", stdout=ONE + track_lines(1, 99) + playing(99, "0:00")),
    Case("a disc of 99 tracks", "compat", ["-list", "-play", "98"],
         hardware="tracks99", stdout=ONE + track_lines(0, 99) + playing(98, "0:00")),
    # 100,000 words, every command among them, all carried out in turn.
    Case("100,000 drive commands", "both",
         ["-play", "-pause", "-resume", "-stop", "-status"] * 20000,
         undriven="a load of the program's own: an emulated drive takes a"
         " turn of its emulator for each command",
         stdout=ONE + STOPPED),
    Case("a bad word after 99,999 good ones", "both", ["-status"] * 99999 + ["-bogus"],
         stdout=ONE, stderr=USAGE, status=1),
    Case("50,000 sleeps", "both", ["-sleep", "0"] * 50000,
         stdout=ONE + DELAYED % 0 * 50000 + STOPPED),
]

# The standard error is unbuffered, so that each line reaches it whole, at
# once: every line in one write, however it is made, so that another
# program's output on the same terminal never lands inside a line.
LINES = [
    Case("the usage text, a write for each line", "both", ["-bogus"],
         whole_lines=True, stdout=ONE, stderr=USAGE, status=1),
    Case("the complaints, a write for each line", "both",
         ["-play", "-pause", "-resume", "-stop", "-eject", "-play", "-bogus"],
         fault="sdlfault:SDL_CDPlayTracks,SDL_CDPause,SDL_CDResume,SDL_CDStop",
         whole_lines=True, stdout=ONE, stderr=PLAY % (0, 0, 0, 0, ERROR) + PAUSE % ERROR
         + RESUME % ERROR + STOP % ERROR + NO_CD + USAGE, status=1),
    Case("the failed start, in one write", "both", [], fault="sdlfault:SDL_Init",
         whole_lines=True, stderr=INIT % ERROR, status=1),
    Case("the failed open, in one write", "both", ["5"], whole_lines=True,
         stdout=ONE, stderr=OPEN % (5, BAD_INDEX), status=2),
]

# Reports that cannot be written, by where the standard output goes:
#   full:    /dev/full (every write fails with ENOSPC)
#   nobody:  a pipe whose reader has gone, SIGPIPE at its default: the
#            program is killed by it (-13 here, 141 in the shell)
#   ignored: the same pipe with SIGPIPE ignored, as a parent may hand it on
#   reader back: a named pipe whose reader has gone, SIGPIPE ignored, and a
#            new reader that comes while the program is held: every write
#            before fails, every one after succeeds, and that reader's
#            stdout is what it reads
# Else nothing of the report is read: stdout is "".
FULL = WRITE_FAILED % "No space left on device"
PIPE = WRITE_FAILED % "Broken pipe"
WRITES = [
    Case("a report to a full disk", "both", ["-list"], sink="full", stderr=FULL,
         status=1),
    # One line however much is lost, also once the buffer has overflowed.
    Case("a report that overflows the buffer, to a full disk", "both",
         ["-list"] * 2000, sink="full", stderr=FULL, status=1),
    Case("a report with complaints, to a full disk", "both",
         ["-play", "-eject", "-play", "-sleep", "0"], sink="full",
         stderr=NO_CD + FULL, status=1),
    # An end that already failed keeps its status.
    Case("the usage exit, to a full disk", "both", ["-list", "-bogus"], sink="full",
         stderr=USAGE + FULL, status=1),
    Case("a drive that does not open, to a full disk", "both", ["5", "-list"],
         sink="full", stderr=OPEN % (5, BAD_INDEX) + FULL, status=2),
    # The lone no-drive line is a report too.
    Case("no drive, to a full disk", "classic", [], hardware="none", sink="full",
         stderr=FULL, status=1),
    Case("no drive, to a full disk", "compat", [], hardware="none", sink="full",
         stderr=COMPAT_HINT + FULL, status=1),
    # Nothing was written, so nothing is lost.
    Case("the library does not start, to a full disk", "both", ["-list"],
         fault="sdlfault:SDL_Init", sink="full", stderr=INIT % ERROR, status=1),
    Case("a report to a closed pipe", "both", ["-list"], sink="nobody", status=-13),
    Case("the usage exit, to a closed pipe", "both", ["-list", "-bogus"],
         sink="nobody", stderr=USAGE, status=-13),
    Case("a report to a closed pipe, SIGPIPE ignored", "both", ["-list"],
         sink="ignored", stderr=PIPE, status=1),
    Case("the usage exit, to a closed pipe, SIGPIPE ignored", "both",
         ["-list", "-bogus"], sink="ignored", stderr=USAGE + PIPE, status=1),
    # The last write succeeds, yet the report is incomplete: said with the
    # reason of the write that failed, however the library has left errno.
    Case("a write lost before a sleep, the rest written", "both",
         ["-list", "-sleep", "1"], sink="reader back", held="SDL_Delay",
         stdout=DELAYED % 1 + STOPPED, stderr=PIPE, status=1),
]

# The library calls of a run that change the drive or the library, as
# sdlfault logs them, and the exit status: the numbers -play hands on, what
# follows a failing call, and how each end shuts down (the drive closed
# before the library).  The queries SDL_CDNumDrives and SDL_CDStatus are
# left out: how often they are asked says nothing.
CALLS = [
    Case("the calls of a run", "both", ["-play", "1", "-stop", "-status"],
         calls=["SDL_Init 0x100 -> 0", "SDL_CDOpen 0 -> cd",
                "SDL_CDPlayTracks 1 0 0 0 -> 0", "SDL_CDStop -> 0", "SDL_CDClose",
                "SDL_Quit"]),
    Case("the calls of a usage exit", "both", ["-play", "-play", "0", "1", "2", "-bogus"],
         calls=["SDL_Init 0x100 -> 0", "SDL_CDOpen 0 -> cd",
                "SDL_CDPlayTracks 0 0 0 0 -> 0", "SDL_CDPlayTracks 0 1 2 0 -> 0",
                "SDL_CDClose", "SDL_Quit"], status=1),
    Case("the calls after a failed play", "both", ["-play", "3", "0", "2", "-pause"],
         fault="sdlfault:SDL_CDPlayTracks",
         calls=["SDL_Init 0x100 -> 0", "SDL_CDOpen 0 -> cd",
                "SDL_CDPlayTracks 3 0 2 0 -> FAIL", "SDL_CDPause -> 0", "SDL_CDClose",
                "SDL_Quit"]),
    Case("the calls of a drive that does not open", "both", ["5", "-list"],
         calls=["SDL_Init 0x100 -> 0", "SDL_CDOpen 5 -> NULL", "SDL_Quit"], status=2),
    Case("the calls with no drive", "both", ["-list"], hardware="none",
         calls=["SDL_Init 0x100 -> 0", "SDL_Quit"]),
    Case("the calls of a library that does not start", "both", ["-list"],
         fault="sdlfault:SDL_Init", calls=["SDL_Init 0x100 -> FAIL"], status=1),
]

# Runs stopped by a signal in a long sleep, the standard output going to a
# file: the signal ends trackdeck at once, as it ends other tools, and the
# file holds all that was printed before the sleep.  The classic drive is on
# the real clock here, so that the sleep lasts; a held run is signalled
# where it is held instead, on the virtual clock.
FOREVER = ["-sleep", "2147483647"]
INTERRUPTS = [
    Case("SIGINT in a sleep", "both", ["-play"] + FOREVER, signals=["INT"],
         stdout=ONE, status=-2),
    Case("SIGTERM in a sleep", "both", ["-play"] + FOREVER, signals=["TERM"],
         stdout=ONE, status=-15),
    Case("SIGINT in a sleep, after a sleep of 0", "classic",
         ["-list", "-sleep", "0", "-play"] + FOREVER, signals=["INT"],
         stdout=ONE + CLASSIC_TRACKS + DELAYED % 0, status=-2),
    Case("SIGINT in a sleep, after a sleep of 0", "compat",
         ["-list", "-sleep", "0", "-play"] + FOREVER, signals=["INT"],
         stdout=ONE + COMPAT_TRACKS + DELAYED % 0, status=-2),
    # A signal ignored by the parent (a background job of a script) stays so.
    Case("SIGINT ignored from the start stays so", "both", ["-play"] + FOREVER,
         ignored="INT", signals=["INT", "TERM"], stdout=ONE, status=-15),
    # Held in the sleep, however short: all printed before it is out.
    Case("SIGINT in a sleep of 500 ms", "classic", ["-list", "-sleep", "500"],
         held="SDL_Delay", signals=["INT"], stdout=ONE + CLASSIC_TRACKS, status=-2),
    Case("SIGINT in a sleep of 500 ms", "compat", ["-list", "-sleep", "500"],
         held="SDL_Delay", signals=["INT"], stdout=ONE + COMPAT_TRACKS, status=-2),
    Case("SIGINT in a sleep of 0 ms", "classic", ["-list", "-sleep", "0"],
         held="SDL_Delay", signals=["INT"], stdout=ONE + CLASSIC_TRACKS, status=-2),
    Case("SIGINT in a sleep of 0 ms", "compat", ["-list", "-sleep", "0"],
         held="SDL_Delay", signals=["INT"], stdout=ONE + COMPAT_TRACKS, status=-2),
    # The compatibility library sets its handlers up as the drive opens: a
    # Ctrl-C then must still end the run, not become a quit event that
    # trackdeck never reads.  The drive list was still in the buffer.
    Case("SIGINT while the drive opens", "both", ["-list"], held="SDL_CDOpen",
         signals=["INT"], status=-2),
    Case("SIGTERM while the drive opens", "both", ["-list"], held="SDL_CDOpen",
         signals=["TERM"], status=-15),
]

# Standard descriptors closed as trackdeck starts (a shell's '>&-'): each is
# held on /dev/null, so that no drive, file or device of the library takes
# its number.  A report sent to a closed standard output is still lost, and
# said so.  On the compatibility library the audio goes to a file (its disk
# driver) that would take the first free number; it must hold none of
# trackdeck's lines.  'no /dev/null' runs with an empty /dev, in a mount
# namespace of its own: as root only.
CLOSED = [
    Case("standard input closed", "both", ["-play", "-stop"], redirect="<&-",
         stdout=ONE + STOPPED),
    Case("standard output closed", "both", ["-play", "-sleep", "0", "-list"],
         redirect=">&-", stderr=WRITE_FAILED % "Bad file descriptor", status=1),
    Case("standard error closed", "both", ["-play", "9", "-sleep", "0"],
         redirect="2>&-", stdout=ONE + DELAYED % 0 + STOPPED),
    Case("all three closed", "both", ["-play", "9", "-sleep", "0"],
         redirect="<&- >&- 2>&-", status=1),
    Case("standard output closed and no /dev/null", "both", ["-list"],
         redirect="no /dev/null, >&-", stderr=NO_NULL % "No such file or directory",
         status=1),
]


# The drive sets that need more drives, or fewer, than a leg of `make
# drives` has: one of each kind.
MANY = ("none", "three", "seventeen", "nosubchnl, then a drive")


def left_out(row):
    """Why no real drive shows ROW, where no drive of its marks does; None
    for a row that a real drive shows."""
    if row.drive:
        return None
    if row.undriven:
        return row.undriven
    if row.fault:
        return "a failure forced on the library or the drive"
    if row.hardware in MANY:
        return "its drives are not one drive"
    if (row.calls is not None or row.sink or row.signals or row.redirect
            or row.whole_lines or row.empty_argv):
        return "how the program is run, the same on every drive"
    if row.status in (1, 2):
        return "a usage or drive-number error, before the drive is used"
    return "how the program reads its words, the same on every drive"
