#!/bin/bash
# SPDX-License-Identifier: MIT
# drives.sh BUILD LEGS: trackdeck's case rows that a real drive shows, on
# the kernel's own CD-ROM drivers, in a virtual machine for each of LEGS:
#  qemu:  Debian 12's kernel, QEMU's SCSI drives (a data disc, none, the
#         tray opened) and its IDE drive;
#  cdemu: unstable's kernel, CDEmu's drive (vhba, built with dkms for that
#         kernel) with the rows' audio discs as CUE/BIN images, and none.
# The program and the tests are BUILD's (Debian 12's); unstable has no
# classic library, so Debian 12's is copied in.  Each machine boots its
# image's kernel directly, with releases/drives-guest.sh as its first
# process, and says what it ran on its second serial port.
# KVM where it boots, else QEMU's own emulation (TCG).  The systems come
# from the host's Debian mirror; the logs stay in BUILD/drives.  Fails if
# any leg fails.  As root.
set -u
here=$(dirname "$(realpath "$0")")
top=$(dirname "$here")

# What each leg boots: its release, its components, its packages.
declare -A RELEASE=([qemu]=bookworm [cdemu]=unstable)
declare -A COMPONENTS=([qemu]=main [cdemu]=main,contrib)
BASE="linux-image-amd64 kmod udev python3"
declare -A PACKAGES=([qemu]="$BASE libsdl1.2debian"
    [cdemu]="$BASE linux-headers-amd64 dkms vhba-dkms cdemu-daemon
    cdemu-client dbus libasound2t64 libpulse0 libx11-6 libxext6 libcaca0")
# Seconds before a machine under KVM has printed the kernel's first line,
# else KVM is taken not to work here; and before a leg's machine is ended.
SIGN_OF_LIFE=30
GIVE_UP=1200
# KVM: the host's processor as it is, the model that hides nothing QEMU
# cannot give.
KVM_CPU=host

[ "$(id -u)" -eq 0 ] ||
    { echo "drives.sh: needs root, to make the systems" >&2; exit 1; }
mkdir -p "$1" || exit 1
build=$(realpath "$1")
work=$build/drives
LEGS=$2
failed=0
vm=
accel=
. "$here/legs.sh"

# On every end, Ctrl-C and SIGTERM too, the machine under way is ended and
# the images go.
end()
{
	[ -z "$vm" ] || { kill -KILL "$vm"; wait "$vm"; } 2>/dev/null
	vm=
	remove "$work/root"
	rm -f "$work"/*.img "$work"/*.tar
}
trap end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# system LEG: the leg's minimal system as a tarball, vhba built for its
# kernel where it has dkms.
system()
{
	unshare --mount --propagation private mmdebstrap --variant=minbase \
	    --components="${COMPONENTS[$1]}" --dpkgopt=force-unsafe-io \
	    --aptopt='Acquire::Check-Valid-Until "false"' \
	    --include="$(echo ${PACKAGES[$1]} | tr ' ' ,)" \
	    --customize-hook='chroot "$1" sh -c "[ ! -x /usr/sbin/dkms ] ||
		for k in \$(ls /lib/modules); do dkms autoinstall -k \$k ||
		exit 1; done"' \
	    "${RELEASE[$1]}" "$work/$1.tar" "$mirror"
}

# image LEG: the system with the program, the tests and the first process
# in /drives, as a disk image.
image()
{
	local root=$work/root lib
	remove "$root" && mkdir -p "$root" &&
	    tar -x -C "$root" -f "$work/$1.tar" && rm -f "$work/$1.tar" &&
	    mkdir -p "$root/drives/bin" || return 1
	cp "$(python3 -c 'import json, sys; print(json.load(sys.stdin)["trackdeck"])' \
	    <"$build/paths.json")" "$(python3 -c 'import json, sys; print(json.load(sys.stdin)["probe"])' \
	    <"$build/paths.json")" "$root/drives/bin/" &&
	    echo '{"trackdeck": "/drives/bin/trackdeck", "probe": "/drives/bin/probe"}' \
	    >"$root/drives/paths.json" &&
	    cp -r "$top/tests" "$root/drives/" &&
	    install -m 755 "$here/drives-guest.sh" "$root/drives/init" || return 1
	if [ ! -e "$root/usr/lib/x86_64-linux-gnu/libSDL-1.2.so.0" ]; then
		lib=$(realpath /usr/lib/x86_64-linux-gnu/libSDL-1.2.so.0) &&
		    cp "$lib" "$root/usr/lib/x86_64-linux-gnu/libSDL-1.2.so.0" ||
		    return 1
	fi
	mke2fs -q -t ext4 -d "$root" -F "$work/$1.img" 3G &&
	    cp "$root"/boot/vmlinuz-* "$work/$1.vmlinuz" &&
	    cp "$root"/boot/initrd.img-* "$work/$1.initrd" && remove "$root"
}

# drives LEG: QEMU's options for the leg's drives.
drives()
{
	if [ "$1" = qemu ]; then
		# A data disc of 300 sectors of zeros, its track 0:04 long.
		truncate -s $((300 * 2048)) "$work/data.iso"
		echo -device virtio-scsi-pci,id=scsi \
		    -drive "if=none,id=cd0,media=cdrom,format=raw,file=$work/data.iso" \
		    -device scsi-cd,bus=scsi.0,drive=cd0,scsi-id=0 \
		    -drive if=none,id=cd1,media=cdrom \
		    -device scsi-cd,bus=scsi.0,drive=cd1,scsi-id=1 \
		    -drive "if=ide,media=cdrom,format=raw,file=$work/data.iso"
	fi
}

# boot LEG ACCEL: the leg's machine, until it powers off; status 3 when
# KVM gives no sign of life, 4 when the machine ended before the first
# process spoke.
boot()
{
	local console=$work/$1-console.log results=$work/$1.log waited=0
	local cpu=(-cpu max)
	[ "$2" = kvm ] && cpu=(-cpu "$KVM_CPU")
	: >"$results"
	qemu-system-x86_64 -machine "accel=$2" "${cpu[@]}" -smp 2 -m 1536 \
	    -nodefaults -display none -no-reboot \
	    -serial "file:$console" -serial "file:$results" \
	    -kernel "$work/$1.vmlinuz" -initrd "$work/$1.initrd" \
	    -append "root=/dev/vda rw console=ttyS0 init=/drives/init panic=-1 drives.leg=$1" \
	    -drive "if=virtio,format=raw,file=$work/$1.img" $(drives "$1") \
	    </dev/null >"$work/$1-qemu.log" 2>&1 &
	vm=$!
	while kill -0 "$vm" 2>/dev/null; do
		if [ "$2" = kvm ] && [ $waited -ge $SIGN_OF_LIFE ] &&
		    ! grep -q 'Linux version' "$console"; then
			echo "   KVM: no sign of life in $SIGN_OF_LIFE s (-cpu $KVM_CPU): TCG"
			kill "$vm"; wait "$vm"; vm=
			return 3
		fi
		[ $waited -lt $GIVE_UP ] ||
		    { echo "   gave up after $GIVE_UP s"; kill "$vm"; break; }
		sleep 1
		waited=$((waited + 1))
	done
	wait "$vm"
	vm=
	# The serial line ends its lines with CR LF.
	sed -i 's/\r$//' "$results"
	if ! grep -q '^drives: ' "$results"; then
		echo "   the machine ended before its first process spoke:"
		grep -a -m 1 -o 'Kernel panic.*' "$console" | tr -d '\r' |
		    sed 's/^/   /'
		head -n 3 "$work/$1-qemu.log" | sed 's/^/   /'
		return 4
	fi
	grep -E '^(ok|FAIL|note|skip|SKIP|==|drives:|     |  )' "$results" |
	    grep -v '^ok ' | sed 's/^/   /'
	grep -c '^ok ' "$results" | sed 's/^/   rows passed: /'
	# The machine may still say something as it powers off.
	grep '^drives:' "$results" | tail -n 1 | grep -q '^drives: done$' &&
	    ! grep -E '^drives: (status [^07]|status 7[^7]|no )' "$results"
}

# run LEG: the leg's system, its image and its machine.
run()
{
	local status boots=0
	leg "$1: a minimal system of ${RELEASE[$1]}" "$work/$1-mmdebstrap.log" \
	    system "$1" || return 1
	leg "$1: its disk image" "$work/$1-image.log" image "$1" || return 1
	echo "== $1: the machine, under ${accel^^}"
	start=$SECONDS
	# A machine that ended before its first process spoke ran none of the
	# rows, as when unstable's kernel panics early under TCG (5 of 64 boots;
	# TCG in one thread has no such panic, but CDEmu's drive stops
	# answering there): it is booted again, three boots at most.
	while :; do
		boot "$1" "$accel"
		status=$?
		if [ $status -eq 3 ]; then
			accel=tcg
			echo "== $1: the machine, under TCG"
			continue
		fi
		[ $status -eq 4 ] && [ $((boots += 1)) -lt 3 ] || break
		echo "== $1: the machine again, under ${accel^^}"
	done
	rm -f "$work/$1.img"
	echo "== $1: $([ $status -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - start)) s"
	return $status
}

setup drives
accel=tcg
[ -w /dev/kvm ] && accel=kvm
for l in $LEGS; do
	run "$l" || failed=1
done
verdict drives
