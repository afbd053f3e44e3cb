# SPDX-License-Identifier: MIT
"""What trackdeck prints, each text once: the report on the standard output,
the usage text and the complaints on the standard error."""

# The report.
NO_DRIVES = "No CD-ROM devices detected\n"
DRIVES = "Drives available: %d\n"
DRIVE = 'Drive %d:  "%s"\n'
TRACKS = "Drive tracks: %d\n"
TRACK = "\tTrack (index %d) %d: %d:%02d / %d [%s track]\n"
DELAYED = "Delayed %d milliseconds\n"
STATUS = "Drive %d status: %s\n"
POSITION = "Currently playing track %d, %d:%02d\n"
# The words of STATUS and the kinds of TRACK.
STATUS_WORDS = ("error state", "tray empty", "stopped", "playing", "paused",
                "unknown")
TRACK_KINDS = ("audio", "data", "unknown")

# The command words as the usage text shows them, with their numbers.
COMMAND_LINES = ("-status", "-list",
                 "-play [first_track] [first_frame] [num_tracks] [num_frames]",
                 "-pause", "-resume", "-stop", "-eject", "-sleep <milliseconds>")
COMMANDS = [line.split()[0] for line in COMMAND_LINES]
# The usage text, for a program started as %s.
USAGE = ("Usage: %s [drive#] [command] [command] ...\n"
         "Where 'command' is one of:\n" +
         "".join("\t%s\n" % line for line in COMMAND_LINES))

# The complaints; each %s last is the library's or the system's error text.
NO_NULL = "Couldn't open /dev/null: %s\n"
INIT = "Couldn't initialize SDL: %s\n"
OPEN = "Couldn't open drive %d: %s\n"
NO_CD = "No CD in drive!\n"
PLAY = "Couldn't play tracks %d/%d for %d/%d: %s\n"
# A drive command's failure names its word's verb.
DRIVE_FAILED = "Couldn't %s CD: %%s\n"
PAUSE = DRIVE_FAILED % "pause"
RESUME = DRIVE_FAILED % "resume"
STOP = DRIVE_FAILED % "stop"
EJECT = DRIVE_FAILED % "eject"
# The reason of EJECT when the library says the eject was done but the disc
# is still in: the drive kept its tray locked.
KEPT_SHUT = "the drive kept its tray shut"
WRITE_FAILED = "Couldn't write the report: %s\n"
