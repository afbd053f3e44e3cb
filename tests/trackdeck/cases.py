# SPDX-License-Identifier: MIT
"""trackdeck's cases: command line, drives, library -> stdout, stderr, status.

Each row is (library, words, hardware, fault, stdout, stderr, status), with
library 'classic', 'compat' or 'both'.  In the expected text {cd0} stands for
the name of drive 0 and {prog} for the program's path.

fault: None, 'fakecd:IOCTL=ERRNO' (the classic library's drive refuses that
ioctl once open for use), 'sdlfault:CALL,...' (the call itself fails with
the text "injected failure") or 'record:NUMTRACKS,CUR_TRACK' (the library
leaves those counts in the drive record).

Time: the classic library's drive (fakecd) runs on a virtual clock that
moves only while trackdeck sleeps, by exactly the milliseconds slept, so
its positions are exact and a row takes no wall time.  The compatibility
library plays in real time and up to a quarter of a second ahead (it plays
in buffers): its few rows that move with time start far from a second's
boundary.
"""

# Drives by name, as each library holds them.
#   classic: FAKECD_DRIVES for fakecd: discs separated by ';', each
#            "[first/]frames[d],..." or "empty"; None: no drive at all.
#   compat:  drive 0's tracks, in CD frames ('data' for a data track); []
#            an empty tray; None: no drive.  An MP3 track can only be
#            floor(k * 1152 / 588) frames long for k MP3 frames, k >= 2.
HARDWARE = {
    'none': {'classic': None, 'compat': None},
    'disc': {'classic': '4499,4500,1,0,300d', 'compat': [4498, 4500, 3, 'data']},
    'empty': {'classic': 'empty', 'compat': []},
    # Classic only; drive 2's disc starts at track 3.
    'three': {'classic': '4500;empty;3/75,4500', 'compat': None},
    # One drive more than the classic library takes: it keeps 16.
    'seventeen': {'classic': ';'.join(['76'] * 17), 'compat': None},
    # Classic only: two tracks of a minute each.
    'minutes': {'classic': '4500,4500', 'compat': None},
    # A full disc: 99 tracks, the most a disc holds.
    'tracks99': {'classic': ','.join(['76'] * 99), 'compat': [76] * 99},
}

ONE = 'Drives available: 1\nDrive 0:  "{cd0}"\n'
THREE = ('Drives available: 3\nDrive 0:  "/dev/fakecd0"\n'
         'Drive 1:  "/dev/fakecd1"\nDrive 2:  "/dev/fakecd2"\n')
STOPPED = 'Drive 0 status: stopped\n'
EMPTY = 'Drive 0 status: tray empty\n'
USAGE = ('Usage: {prog} [drive#] [command] [command] ...\n'
         "Where 'command' is one of:\n"
         '\t-status\n\t-list\n'
         '\t-play [first_track] [first_frame] [num_tracks] [num_frames]\n'
         '\t-pause\n\t-resume\n\t-stop\n\t-eject\n'
         '\t-sleep <milliseconds>\n')

CLASSIC_TRACKS = ('Drive tracks: 5\n'
                  '\tTrack (index 0) 1: 0:60 / 4499 [audio track]\n'
                  '\tTrack (index 1) 2: 1:00 / 4500 [audio track]\n'
                  '\tTrack (index 2) 3: 0:01 / 1 [audio track]\n'
                  '\tTrack (index 3) 4: 0:00 / 0 [audio track]\n'
                  '\tTrack (index 4) 5: 0:04 / 300 [data track]\n')
# The compatibility library numbers its tracks from 0 and leaves a data
# track's number and length at 0.
COMPAT_TRACKS = ('Drive tracks: 4\n'
                 '\tTrack (index 0) 0: 0:60 / 4498 [audio track]\n'
                 '\tTrack (index 1) 1: 1:00 / 4500 [audio track]\n'
                 '\tTrack (index 2) 2: 0:01 / 3 [audio track]\n'
                 '\tTrack (index 3) 0: 0:00 / 0 [data track]\n')
NO_TRACKS = 'Drive tracks: 0\n'

COMPAT_HINT = ('INFO: This app is looking for CD-ROM drives, but no path was specified\n'
               'INFO: Set the SDL12COMPAT_FAKE_CDROM_PATH environment variable to a directory\n'
               'INFO: of MP3 files named trackXX.mp3 where XX is a track number in two digits\n'
               'INFO: from 01 to 99\n')


SIXTEEN = 'Drives available: 16\n' + ''.join(
    'Drive %d:  "/dev/fakecd%d"\n' % (n, n) for n in range(16))


def track_lines(first_id, count):
    return 'Drive tracks: %d\n' % count + ''.join(
        '\tTrack (index %d) %d: 0:02 / 76 [audio track]\n' % (i, first_id + i)
        for i in range(count))


def playing(track, position, drive=0, word='playing'):
    return 'Drive %d status: %s\nCurrently playing track %d, %s\n' % (
        drive, word, track, position)


CASES = [
    # The main path: the drive list, then the closing status of drive 0.
    ('both', [], 'disc', None, ONE + STOPPED, '', 0),
    ('both', ['-status', '-status'], 'disc', None, ONE + STOPPED, '', 0),
    # Lengths round up to the next second without carrying: 4499 is 0:60.
    ('classic', ['-list'], 'disc', None, ONE + CLASSIC_TRACKS + STOPPED, '', 0),
    ('compat', ['-list'], 'disc', None, ONE + COMPAT_TRACKS + STOPPED, '', 0),
    ('both', ['-list'], 'empty', None, ONE + NO_TRACKS + EMPTY, '', 0),

    # No drive: one line, status 0, the command line never looked at.
    ('classic', ['-LIST', '7'], 'none', None, 'No CD-ROM devices detected\n', '', 0),
    ('compat', ['-LIST', '7'], 'none', None, 'No CD-ROM devices detected\n', COMPAT_HINT, 0),

    # The library does not start: even a bad command line gets only this.
    ('both', ['-LIST'], 'disc', 'sdlfault:SDL_Init', '',
     "Couldn't initialize SDL: injected failure\n", 1),

    # The drive word: digits lead, only the first word, saturated at INT_MAX.
    ('classic', ['2x', '-list', '-play', '1'], 'three', None,
     THREE + 'Drive tracks: 2\n'
     '\tTrack (index 0) 3: 0:01 / 75 [audio track]\n'
     '\tTrack (index 1) 4: 1:00 / 4500 [audio track]\n'
     + playing(4, '0:00', drive=2), '', 0),
    ('classic', ['1', '-play', '-list'], 'three', None,
     THREE + NO_TRACKS + 'Drive 1 status: tray empty\n', 'No CD in drive!\n', 0),
    ('compat', ['2x', '-list'], 'disc', None,
     ONE, "Couldn't open drive 2: Invalid CD-ROM drive index\n", 2),
    ('both', ['2147483648', '-bogus'], 'disc', None,
     ONE, "Couldn't open drive 2147483647: Invalid CD-ROM drive index\n", 2),
    ('both', ['0', '-bogus'], 'disc', 'sdlfault:SDL_CDOpen', ONE,
     "Couldn't open drive 0: injected failure\n", 2),
    ('both', ['-1'], 'disc', None, ONE, USAGE, 1),
    ('both', ['0', '0'], 'disc', None, ONE, USAGE, 1),

    # Play: the first number is an index into the table, not a track number.
    ('classic', ['-play'], 'disc', None, ONE + playing(1, '0:00'), '', 0),
    ('compat', ['-play'], 'disc', None, ONE + playing(0, '0:00'), '', 0),
    ('classic', ['-play', '1'], 'disc', None, ONE + playing(2, '0:00'), '', 0),
    ('compat', ['-play', '1'], 'disc', None, ONE + playing(1, '0:00'), '', 0),
    # 59 s and 74 frames into the track: the position is cut, not rounded.
    ('classic', ['-play', '0', '4499'], 'minutes', None, ONE + playing(1, '0:59'), '', 0),
    # The position moves by the time slept: 75 frames are a second.
    ('classic', ['-play', '0', '0', '-sleep', '999'], 'disc', None,
     ONE + 'Delayed 999 milliseconds\n' + playing(1, '0:00'), '', 0),
    ('classic', ['-play', '0', '0', '-sleep', '1000'], 'disc', None,
     ONE + 'Delayed 1000 milliseconds\n' + playing(1, '0:01'), '', 0),
    ('compat', ['-play', '0', '50', '-sleep', '700'], 'disc', None,
     ONE + 'Delayed 700 milliseconds\n' + playing(0, '0:01'), '', 0),
    # All four numbers: the classic library stops 10 frames short of the 30
    # it is given, after 266.7 ms; then the drive is stopped.
    ('classic', ['-play', '0', '0', '0', '30', '-sleep', '266'], 'disc', None,
     ONE + 'Delayed 266 milliseconds\n' + playing(1, '0:00'), '', 0),
    ('classic', ['-play', '0', '0', '0', '30', '-sleep', '267'], 'disc', None,
     ONE + 'Delayed 267 milliseconds\n' + STOPPED, '', 0),
    ('compat', ['-play', '0', '0', '0', '30', '-sleep', '700'], 'disc', None,
     ONE + 'Delayed 700 milliseconds\n' + STOPPED, '', 0),
    # A fifth number is the next command word.
    ('both', ['-play', '0', '2', '1', '4', '5'], 'disc', None, ONE, USAGE, 1),
    # A word that is no number ends the numbers and is read as a command.
    ('both', ['-play', 'x'], 'disc', None, ONE, USAGE, 1),
    ('both', ['-play', '1', 'abc', '-list'], 'disc', None, ONE, USAGE, 1),
    ('both', ['-play', '1', '-stop'], 'disc', None, ONE + STOPPED, '', 0),
    # No disc: the numbers are still taken, the run goes on.
    ('both', ['-play', '1', '2', '-list'], 'empty', None,
     ONE + NO_TRACKS + EMPTY, 'No CD in drive!\n', 0),
    ('classic', ['-play', '7', '-list'], 'disc', None, ONE + CLASSIC_TRACKS + STOPPED,
     "Couldn't play tracks 7/0 for 0/0: Invalid starting track\n", 0),
    ('compat', ['-play', '7', '-list'], 'disc', None, ONE + COMPAT_TRACKS + STOPPED,
     "Couldn't play tracks 7/0 for 0/0: Invalid start track\n", 0),
    ('classic', ['-play', '4'], 'disc', None, ONE + STOPPED,
     "Couldn't play tracks 4/0 for 0/0: Invalid starting frame for track 5\n", 0),
    ('compat', ['-play', '3'], 'disc', None, ONE + STOPPED,
     "Couldn't play tracks 3/0 for 0/0: Invalid start frame\n", 0),
    ('classic', ['-play', '0', '0', '1'], 'disc', 'fakecd:CDROMPLAYMSF=EIO', ONE + STOPPED,
     "Couldn't play tracks 0/0 for 1/0: ioctl() error: Input/output error\n", 0),

    # Pause holds the position, paused is reported with it, resume goes on:
    # a second played, a minute paused, then 74 frames more.
    ('classic', ['-play', '0', '4445', '-pause'], 'disc', None,
     ONE + playing(1, '0:59', word='paused'), '', 0),
    ('classic', ['-play', '0', '0', '-sleep', '1000', '-pause', '-sleep', '60000',
                 '-resume', '-sleep', '999'], 'disc', None,
     ONE + 'Delayed 1000 milliseconds\nDelayed 60000 milliseconds\n'
     'Delayed 999 milliseconds\n' + playing(1, '0:01'), '', 0),
    # 4430 frames are 59.07 s, far from either end of the 0:59 of track 0.
    ('compat', ['-play', '0', '4430', '-pause', '-sleep', '1000', '-resume'], 'disc', None,
     ONE + 'Delayed 1000 milliseconds\n' + playing(0, '0:59'), '', 0),
    ('classic', ['-play', '-pause'], 'disc', 'fakecd:CDROMPAUSE=EIO', ONE + playing(1, '0:00'),
     "Couldn't pause CD: ioctl() error: Input/output error\n", 0),
    # On an empty tray the compatibility library refuses pause and resume;
    # the classic one does nothing, as the drive is not playing.
    ('classic', ['-pause', '-resume', '-stop', '-eject'], 'empty', None, ONE + EMPTY, '', 0),
    ('compat', ['-pause', '-resume', '-stop', '-eject'], 'empty', None, ONE + EMPTY,
     "Couldn't pause CD: Tray empty\nCouldn't resume CD: Tray empty\n", 0),
    # The library ignores a drive refusing stop or resume: only the call failing shows.
    ('classic', ['-play', '-pause', '-resume', '-stop'], 'disc', 'sdlfault:SDL_CDResume,SDL_CDStop',
     ONE + playing(1, '0:00', word='paused'),
     "Couldn't resume CD: injected failure\nCouldn't stop CD: injected failure\n", 0),
    ('compat', ['-play', '-pause', '-resume', '-stop'], 'disc', 'sdlfault:SDL_CDResume,SDL_CDStop',
     ONE + playing(0, '0:00', word='paused'),
     "Couldn't resume CD: injected failure\nCouldn't stop CD: injected failure\n", 0),

    # Eject empties the tray; the compatibility library keeps the table.
    ('classic', ['-play', '-eject', '-list', '-play'], 'disc', None,
     ONE + NO_TRACKS + EMPTY, 'No CD in drive!\n', 0),
    ('compat', ['-play', '-eject', '-list', '-play'], 'disc', None,
     ONE + COMPAT_TRACKS + EMPTY, 'No CD in drive!\n', 0),
    ('classic', ['-eject', '-list'], 'disc', 'fakecd:CDROMEJECT=EBUSY', ONE + CLASSIC_TRACKS + STOPPED,
     "Couldn't eject CD: ioctl() error: Device or resource busy\n", 0),
    ('compat', ['-eject', '-list'], 'disc', 'sdlfault:SDL_CDEject', ONE + COMPAT_TRACKS + STOPPED,
     "Couldn't eject CD: injected failure\n", 0),
    # A drive the library cannot read is in an error state.
    ('classic', ['-list', '-play'], 'disc', 'fakecd:CDROMSUBCHNL=EBUSY',
     ONE + NO_TRACKS + 'Drive 0 status: error state\n', 'No CD in drive!\n', 0),

    # A record whose counts lie outside its table: no read past the table.
    ('classic', ['-list'], 'disc', 'record:150,0',
     ONE + 'Drive tracks: 150\n' + CLASSIC_TRACKS.split('\n', 1)[1]
     + '\tTrack (index 5) 170: 0:00 / 0 [audio track]\n'
     + ''.join('\tTrack (index %d) 0: 0:00 / 0 [audio track]\n' % i
               for i in range(6, 100)) + STOPPED, '', 0),
    ('classic', ['-play'], 'disc', 'record:5,5', ONE + 'Drive 0 status: playing\n', '', 0),
    ('both', ['-play'], 'disc', 'record:4,-1', ONE + 'Drive 0 status: playing\n', '', 0),
    ('compat', ['-play'], 'disc', 'record:4,4', ONE + 'Drive 0 status: playing\n', '', 0),

    # Sleep: one number, required.
    ('both', ['-sleep', '0', '-sleep', '5x'], 'disc', None,
     ONE + 'Delayed 0 milliseconds\nDelayed 5 milliseconds\n' + STOPPED, '', 0),
    ('both', ['-sleep'], 'disc', None, ONE, USAGE, 1),
    ('classic', ['-list', '-sleep', '-list'], 'disc', None, ONE + CLASSIC_TRACKS, USAGE, 1),
    ('compat', ['-list', '-sleep', '-list'], 'disc', None, ONE + COMPAT_TRACKS, USAGE, 1),

    # Words are matched whole and by case.
    ('both', ['-LIST'], 'disc', None, ONE, USAGE, 1),
    ('both', ['-list', '-stop', ''], 'empty', None, ONE + NO_TRACKS, USAGE, 1),

    # Scale: every drive the library keeps is listed and can be used.
    ('classic', ['15', '-list', '-play'], 'seventeen', None,
     SIXTEEN + track_lines(1, 1) + playing(1, '0:00', drive=15), '', 0),
    ('classic', ['16'], 'seventeen', None,
     SIXTEEN, "Couldn't open drive 16: Invalid CD-ROM drive index\n", 2),
    # A 99-track disc: the whole table, and play from its last track.
    ('classic', ['-list', '-play', '98'], 'tracks99', None,
     ONE + track_lines(1, 99) + playing(99, '0:00'), '', 0),
    ('compat', ['-list', '-play', '98'], 'tracks99', None,
     ONE + track_lines(0, 99) + playing(98, '0:00'), '', 0),
    # 100,000 words, every command among them, all carried out in turn.
    ('both', ['-play', '-pause', '-resume', '-stop', '-status'] * 20000, 'disc', None,
     ONE + STOPPED, '', 0),
    ('both', ['-status'] * 99999 + ['-bogus'], 'disc', None, ONE, USAGE, 1),
    ('both', ['-sleep', '0'] * 50000, 'disc', None,
     ONE + 'Delayed 0 milliseconds\n' * 50000 + STOPPED, '', 0),
]

# Reports that cannot be written, by where the standard output goes:
#   full:    /dev/full (every write fails with ENOSPC)
#   nobody:  a pipe whose reader has gone, SIGPIPE at its default: the
#            program is killed by it (-13 here, 141 in the shell)
#   ignored: the same pipe with SIGPIPE ignored, as a parent may hand it on
# Rows: (library, words, hardware, fault, sink, stderr, status).
WRITE_FAILED = "Couldn't write the report: %s\n"
FULL = WRITE_FAILED % 'No space left on device'
PIPE = WRITE_FAILED % 'Broken pipe'
WRITES = [
    ('both', ['-list'], 'disc', None, 'full', FULL, 1),
    # One line however much is lost, also once the buffer has overflowed.
    ('both', ['-list'] * 2000, 'disc', None, 'full', FULL, 1),
    ('both', ['-play', '-eject', '-play', '-sleep', '0'], 'disc', None, 'full',
     'No CD in drive!\n' + FULL, 1),
    # An end that already failed keeps its status.
    ('both', ['-list', '-bogus'], 'disc', None, 'full', USAGE + FULL, 1),
    ('both', ['5', '-list'], 'disc', None, 'full',
     "Couldn't open drive 5: Invalid CD-ROM drive index\n" + FULL, 2),
    # The lone no-drive line is a report too.
    ('classic', [], 'none', None, 'full', FULL, 1),
    ('compat', [], 'none', None, 'full', COMPAT_HINT + FULL, 1),
    # Nothing was written, so nothing is lost.
    ('both', ['-list'], 'disc', 'sdlfault:SDL_Init', 'full',
     "Couldn't initialize SDL: injected failure\n", 1),
    ('both', ['-list'], 'disc', None, 'nobody', '', -13),
    ('both', ['-list', '-bogus'], 'disc', None, 'nobody', USAGE, -13),
    ('both', ['-list'], 'disc', None, 'ignored', PIPE, 1),
    ('both', ['-list', '-bogus'], 'disc', None, 'ignored', USAGE + PIPE, 1),
]

# The library calls of a run that change the drive or the library, as
# sdlfault logs them, and the exit status: the numbers -play hands on, what
# follows a failing call, and how each end shuts down (the drive closed
# before the library).  The queries SDL_CDNumDrives and SDL_CDStatus are
# left out: how often they are asked says nothing.
CALLS = [
    ('both', ['-play', '1', '-stop', '-status'], 'disc', None,
     ['SDL_Init 0x100 -> 0', 'SDL_CDOpen 0 -> cd', 'SDL_CDPlayTracks 1 0 0 0 -> 0',
      'SDL_CDStop -> 0', 'SDL_CDClose', 'SDL_Quit'], 0),
    ('both', ['-play', '-play', '0', '1', '2', '-bogus'], 'disc', None,
     ['SDL_Init 0x100 -> 0', 'SDL_CDOpen 0 -> cd', 'SDL_CDPlayTracks 0 0 0 0 -> 0',
      'SDL_CDPlayTracks 0 1 2 0 -> 0', 'SDL_CDClose', 'SDL_Quit'], 1),
    ('both', ['-play', '3', '0', '2', '-pause'], 'disc', 'sdlfault:SDL_CDPlayTracks',
     ['SDL_Init 0x100 -> 0', 'SDL_CDOpen 0 -> cd', 'SDL_CDPlayTracks 3 0 2 0 -> FAIL',
      'SDL_CDPause -> 0', 'SDL_CDClose', 'SDL_Quit'], 0),
    ('both', ['5', '-list'], 'disc', None,
     ['SDL_Init 0x100 -> 0', 'SDL_CDOpen 5 -> NULL', 'SDL_Quit'], 2),
    ('both', ['-list'], 'none', None, ['SDL_Init 0x100 -> 0', 'SDL_Quit'], 0),
    ('both', ['-list'], 'disc', 'sdlfault:SDL_Init', ['SDL_Init 0x100 -> FAIL'], 1),
]

# Runs stopped by a signal in a long sleep, the standard output going to a
# file: the signal ends trackdeck at once, as it ends other tools, and the
# file holds all that was printed before the sleep.  The classic drive is on
# the real clock here, so that the sleep lasts.  Rows: (library, words,
# hardware, signals ignored as the run starts, signals sent, stdout, status).
FOREVER = ['-sleep', '2147483647']
INTERRUPTS = [
    ('both', ['-play'] + FOREVER, 'disc', '', ['INT'], ONE, -2),
    ('both', ['-play'] + FOREVER, 'disc', '', ['TERM'], ONE, -15),
    ('classic', ['-list', '-sleep', '0', '-play'] + FOREVER, 'disc', '', ['INT'],
     ONE + CLASSIC_TRACKS + 'Delayed 0 milliseconds\n', -2),
    ('compat', ['-list', '-sleep', '0', '-play'] + FOREVER, 'disc', '', ['INT'],
     ONE + COMPAT_TRACKS + 'Delayed 0 milliseconds\n', -2),
    # A signal ignored by the parent (a background job of a script) stays so.
    ('both', ['-play'] + FOREVER, 'disc', 'INT', ['INT', 'TERM'], ONE, -15),
]

# Standard descriptors closed as trackdeck starts (a shell's '>&-'): each is
# held on /dev/null, so that no drive, file or device of the library takes
# its number.  A report sent to a closed standard output is still lost, and
# said so.  On the compatibility library the audio goes to a file (its disk
# driver) that would take the first free number; it must hold none of
# trackdeck's lines.  Rows: (library, words, hardware, redirections, stdout,
# stderr, status); 'no /dev/null' runs with an empty /dev.
CLOSED = [
    ('both', ['-play', '-stop'], 'disc', '<&-', ONE + STOPPED, '', 0),
    ('both', ['-play', '-sleep', '0', '-list'], 'disc', '>&-', '',
     WRITE_FAILED % 'Bad file descriptor', 1),
    ('both', ['-play', '9', '-sleep', '0'], 'disc', '2>&-',
     ONE + 'Delayed 0 milliseconds\n' + STOPPED, '', 0),
    ('both', ['-play', '9', '-sleep', '0'], 'disc', '<&- >&- 2>&-', '', '', 1),
    ('both', ['-list'], 'disc', 'no /dev/null, >&-', '',
     "Couldn't open /dev/null: No such file or directory\n", 1),
]
