#!/bin/sh
# SPDX-License-Identifier: MIT
# drives-guest.sh: the first process of a virtual machine of drives.sh,
# started by the kernel (init=).  The leg (drives.leg= on the kernel's
# command line) gives its drives the discs of trackdeck's case rows, first
# with no udev (no tray locked), then with udev started as a stock system
# has it (its rule locks a tray while a disc is in), and runs the rows that
# each shows.  The runners' output goes to the second serial port, which
# the host reads; then the machine powers off.
set -u
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/tmp SDLTEST_PATHS=/drives/paths.json PYTHONPATH=/drives/tests

# cases LEG DEVICE [OPTION...]: the rows LEG's drive DEVICE shows.
cases()
{
	local leg=$1 device=$2
	shift 2
	echo "== $leg on $device, $situation"
	python3 /drives/tests/trackdeck/trackdeck_test.py --library classic \
	    --drive "$leg" --device "$device" "$@"
	echo "drives: status $?"
}

# tray DEVICE close|drive: closes DEVICE's tray, or waits until the drive
# says it holds a disc (CDROMCLOSETRAY, CDROM_DRIVE_STATUS).
tray()
{
	python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
if sys.argv[2] == "close":
    fcntl.ioctl(fd, 0x5319)
for _ in range(100):
    if fcntl.ioctl(fd, 0x5326, 0) == 4:
        sys.exit(0)
    time.sleep(0.1)
sys.exit("no disc in " + sys.argv[1])' "$@"
}

# begin unlocked|locked: the situation's first words; for a locked tray,
# udev started as a stock system starts it, every device announced (its
# rule locks a tray while a disc is in).
begin()
{
	situation="no udev"
	[ "$1" = locked ] || return 0
	/usr/lib/systemd/systemd-udevd --daemon &&
	    udevadm trigger --action=add && udevadm settle --timeout=60
	situation="udev started"
}

# sr_at PATTERN: the CD-ROM drive whose device path in /sys has PATTERN.
sr_at()
{
	local sr
	for sr in /sys/block/sr*; do
		case $(realpath "$sr") in
		*$1*) echo "/dev/${sr##*/}"; return ;;
		esac
	done
	echo "drives: no CD-ROM drive at $1"
}

# alone DEVICE COMMAND...: COMMAND while DEVICE is the only CD-ROM drive
# in /dev, as the library looks for more when the one it is given fails.
alone()
{
	local device=$1
	shift
	mkdir -p /run/hidden
	for node in /dev/sr* /dev/cdrom* /dev/dvd*; do
		[ "$node" = "$device" ] || [ ! -e "$node" ] || mv "$node" /run/hidden/
	done
	"$@"
	mv /run/hidden/* /dev/ 2>/dev/null
}

# The QEMU leg: the data disc in a SCSI drive (scsi-id 0), a SCSI drive with
# none (1), and an IDE drive, which has no sub-channel command.
qemu()
{
	local full empty ide lock
	modprobe -a sr_mod virtio_scsi ata_piix
	udevadm settle 2>/dev/null
	sleep 1
	full=$(sr_at 'virtio*:0:0:0/block') empty=$(sr_at 'virtio*:0:1:0/block')
	ide=$(sr_at /ata)
	for lock in unlocked locked; do
		begin $lock
		cases "qemu scsi" "$full" --tray $lock --hardware disc \
		    --hardware stopzero $([ $lock = unlocked ] && echo --left-out)
		situation="$situation, no disc"
		cases "qemu scsi" "$empty" --hardware empty \
		    --hardware "stopzero, empty"
		if [ $lock = unlocked ]; then
			# The eject rows above left the tray open.
			situation="no udev, the tray open"
			cases "qemu scsi" "$full" --hardware empty \
			    --hardware "stopzero, empty"
			tray "$full" close
		fi
		situation="${situation%%,*}, the IDE drive"
		alone "$ide" cases "qemu ide" "$ide" --hardware nosubchnl
	done
}

# load DISC: CDEmu's drive holds the disc of the rows' drive set DISC, and
# udev, where it runs, has seen it come and locked the tray.
load()
{
	python3 -c '
import sys
from trackdeck.cases import HARDWARE
from lib.drives import write_cue
write_cue(HARDWARE[sys.argv[1]]["classic"], "/tmp/%s.cue" % sys.argv[1])' "$1" &&
	    cdemu load 0 "/tmp/$1.cue" >/dev/null && tray "$sr" drive &&
	    { udevadm settle --timeout=60 2>/dev/null || true; }
}

# The CDEmu leg: its one drive, with the fixtures' discs and with none.
cdemu_leg()
{
	local lock left=--left-out
	modprobe -a sr_mod vhba
	cdemu-daemon --num-devices=1 --audio-driver=null --bus=session \
	    --logfile=/tmp/cdemu.log &
	until cdemu status >/dev/null 2>&1 && [ -e /sys/block/sr0 ]; do
		sleep 0.2
	done
	sr=$(sr_at vhba)
	for lock in unlocked locked; do
		begin $lock
		load disc &&
		    cases cdemu "$sr" --tray $lock --hardware disc \
		    --hardware stophere --hardware stopzero --hardware locked $left
		left=
		cdemu unload 0 >/dev/null
		load tracks99 && cases cdemu "$sr" --hardware tracks99
		cdemu unload 0 >/dev/null
		situation="$situation, no disc"
		cases cdemu "$sr" --hardware empty --hardware "stopzero, empty"
	done
}

# In the D-Bus session of the CDEmu leg, where its daemon and client talk.
if [ "${1-}" = --session ]; then
	cdemu_leg
	exit
fi
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
[ -c /dev/null ] || mount -t devtmpfs devtmpfs /dev
exec >/dev/ttyS1 2>&1
leg=$(sed -n 's/.*drives\.leg=\([a-z]*\).*/\1/p' /proc/cmdline)
echo "drives: $leg on $(uname -r), python $(python3 -c 'import sys; print(sys.version.split()[0])')"

case $leg in
qemu) qemu ;;
cdemu) dbus-run-session -- sh "$0" --session ;;
*) echo "drives: no leg $leg" ;;
esac
echo "drives: done"
sync
echo o >/proc/sysrq-trigger
sleep 10 2>/dev/null
