# SPDX-License-Identifier: MIT
# The whole set-up on a fresh Debian 12 machine: `make demo` and `make check`.
BUILD ?= build
# The second build of `make check`: the programs under ASan and UBSan.
SANBUILD ?= $(BUILD)-san
PREFIX ?= /usr/local
# What `make package` needs: the package's Build-Depends and the tools that
# build it.
PKGDEPS = build-essential dpkg-dev debhelper git cmake pkgconf \
	libsdl1.2-dev libx11-dev
# What `make demo` needs and no more, without the packages' recommendations:
# the build tools and the libraries, Python (for CMake's test files, the
# demo's screen reads and its silent tracks), a virtual screen, its window
# list (xwininfo) and dump (xwd), input, and an MP3 encoder.
DEMODEPS = g++ make cmake pkgconf libsdl1.2-dev libx11-dev libxtst-dev \
	python3 xvfb x11-utils x11-apps xdotool lame
# `make check FUZZ=no` leaves out the AFL++ runs, and AFL++ itself: the
# chroots of `make releases` do, where they would repeat the host's.
FUZZ ?= yes
DEPS = $(sort $(PKGDEPS) $(DEMODEPS) groff-base mandoc man-db \
	bash-completion lintian valgrind openbox wmctrl weston \
	$(if $(filter no,$(FUZZ)),,afl++))
# Installed where the release has it: the compatibility library beside the
# classic one (Debian 12; later releases have only the compatibility library,
# as the system's SDL 1.2).
DEMOMAYDEPS = libsdl1.2-compat
MAYDEPS = $(DEMOMAYDEPS) sway $(DESKTOPDEPS)
# More compositors for their nested tests, which the release chroots of
# `make releases` go without: the big desktops' many packages, and cage,
# whose window the compatibility library over SDL 3 leaves at its own size.
DESKTOPDEPS ?= cage mutter dbus-daemon kwin-wayland kwin-style-breeze
SUDO = $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
# The package is built from a copy of the files git tracks, so that
# dpkg-buildpackage leaves its .deb files in $(BUILD) and nothing else changes.
PKGSRC = $(BUILD)/source
# `make releases`: the releases whose fresh chroots run `make check`, and
# those that run the package's autopkgtest.
CHECK_RELEASES ?= trixie unstable
AUTOPKGTEST_RELEASES ?= bookworm trixie unstable
# `make architectures`: the architectures whose package is built and whose
# case tables run on it, and those whose fresh chroots run `make check`.
ARCHITECTURES ?= i386 arm64 armhf s390x ppc64el riscv64
CHECK_ARCHITECTURES ?= i386
# `make drives`: the virtual machines whose kernels' CD-ROM drivers run
# trackdeck's rows on emulated drives: QEMU's own, and CDEmu's.
DRIVE_LEGS ?= qemu cdemu

# Seconds to wait for a lock another package manager holds (unattended
# upgrades, on a desktop freshly booted).
LOCKWAIT ?= 1800
# await-lock FILE: waits while another process holds the lock on FILE, and
# says which it waits for.  apt and dpkg lock with fcntl, which /proc/locks
# lists by inode; apt-get update itself would fail at once, and apt-get
# install waits on the dpkg lock silently.
await-lock = { inode=$$(stat -c %i $(1) 2>/dev/null); waited=0; \
	while holder=$$(awk -v i=":$$inode" '$$2 != "->" && \
		substr($$6, length($$6) - length(i) + 1) == i { print $$5; exit }' \
		/proc/locks); [ -n "$$inode" ] && [ -n "$$holder" ]; do \
		[ $$waited -gt 0 ] || echo "waiting up to $(LOCKWAIT) s for the" \
			"lock $(1), held by process $$holder" \
			"($$(cat /proc/$$holder/comm 2>/dev/null))"; \
		[ $$waited -lt $(LOCKWAIT) ] || break; \
		sleep 1; waited=$$((waited + 1)); \
	done; }

# install-missing PACKAGES[,MAYBE[,OPTIONS]]: installs those of PACKAGES, and
# of MAYBE those the release has (that apt has a version of, not merely a
# name other packages replace), that are not installed, with apt-get's
# OPTIONS.  The package lists are brought up to date first when anything is
# missing by the lists as they are.
missing = for p in $(1) $$(for p in $(2); do \
		apt-cache show $$p 2>/dev/null | grep -q '^Version:' && \
		echo $$p; done); do \
	dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | \
	grep -q '^install ok installed$$' || echo $$p; done
install-missing = if [ -n "$$($(missing))" ]; then \
		$(call await-lock,/var/lib/apt/lists/lock) && \
		$(SUDO) apt-get update -q && missing=$$($(missing)) && \
		echo "installing:" $$missing && \
		$(call await-lock,/var/lib/dpkg/lock-frontend) && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive \
			apt-get -o DPkg::Lock::Timeout=$(LOCKWAIT) \
			install -y -q $(3) $$missing; \
	fi

# skipped PACKAGES: what the installed packages among PACKAGES and all they
# depend on recommend, where no choice of it is installed nor provided (the
# first choice of each, or the first provider of a virtual one): what an
# install without recommendations, as `make demo`'s, left out of what
# `make check` would have brought with them.  The base system's packages (of
# priority required and important) are left as they are.
skipped = { dpkg-query -W -f='$${db:Status-Abbrev} $${Package} $${Provides}\n' | \
		sed -n 's/^ii  *//p' | sed 's/([^)]*)//g; s/,/ /g'; \
	echo --; \
	apt-cache depends --recurse --installed --no-recommends \
		--no-suggests --no-conflicts --no-breaks --no-replaces \
		--no-enhances $(1) 2>/dev/null | grep -v '^[ <]' | sort -u | \
	xargs dpkg-query -W -f='$${Priority} $${Recommends},\n' 2>/dev/null | \
	sed -n 's/^\(optional\|standard\|extra\) //p' | tr , '\n' | \
	sed 's/([^)]*)//g; s/:[a-z0-9]*//g; s/[[:space:]]//g' | grep .; } | \
	awk '$$0 == "--" { wanted = 1; next } \
		!wanted { for (i = 1; i <= NF; i++) have[$$i]; next } \
		{ n = split($$0, c, "|"); for (i = 1; i <= n; i++) \
			if (c[i] in have) next; print c[1] }' | sort -u | \
	while read -r p; do \
		apt-cache show $$p 2>/dev/null | grep -q '^Version:' && \
			echo $$p || $(call providers,$$p) | head -n 1; \
	done
# providers NAME: the packages that provide the virtual package NAME.
providers = apt-cache showpkg $(1) 2>/dev/null | \
	awk '/^Reverse Provides:/ { on = 1; next } on && NF { print $$1 }'

.PHONY: all deps build sanitize-build check releases demo bench install \
	package clean

all: build

deps:
	@$(call install-missing,$(DEPS),$(MAYDEPS))
	@$(call install-missing,,$$($(call skipped,$(DEMODEPS) $(DEMOMAYDEPS))))

build:
	cmake -S . -B $(BUILD) -DFUZZ=$(FUZZ)
	cmake --build $(BUILD) -j

sanitize-build:
	cmake -S . -B $(SANBUILD) -DSANITIZE=ON
	cmake --build $(SANBUILD) -j

# The plain build's tests that `make check` runs (a pattern of ctest -R).
# The chroots of `make releases` run only those that the sanitizer build
# cannot, memcheck and the package: the sanitizer build runs every other
# table there on the same library.
PLAINTESTS ?= .

check: deps build sanitize-build
	cd $(BUILD) && ctest --output-on-failure -j4 -R '$(PLAINTESTS)'
	cd $(SANBUILD) && ctest --output-on-failure -j4

releases: package
	@$(call install-missing,mmdebstrap autopkgtest)
	$(SUDO) bash releases/run.sh $(BUILD) "$(CHECK_RELEASES)" \
		"$(AUTOPKGTEST_RELEASES)"

.PHONY: architectures
architectures:
	@$(call install-missing,mmdebstrap git)
	$(SUDO) bash releases/architectures.sh $(BUILD) "$(ARCHITECTURES)" \
		"$(CHECK_ARCHITECTURES)"

.PHONY: drives
drives: deps build
	@$(call install-missing,mmdebstrap qemu-system-x86 e2fsprogs)
	$(SUDO) bash releases/drives.sh $(BUILD) "$(DRIVE_LEGS)"

# What `make demo` runs: the two programs, and the test tools that give
# trackdeck a drive and tell the libraries apart.
DEMOTARGETS = trackdeck blitpane fakecd probe

demo:
	@$(call install-missing,$(DEMODEPS),$(DEMOMAYDEPS),--no-install-recommends)
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j --target $(DEMOTARGETS)
	sh demo/trackdeck.sh $(BUILD)
	sh demo/blitpane.sh $(BUILD)

bench: deps build
	PYTHONPATH=tests SDLTEST_PATHS=$(BUILD)/paths.json python3 bench/run.py

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package:
	@$(call install-missing,$(PKGDEPS))
	rm -rf $(PKGSRC) $(BUILD)/sdl-console-tools*_*.*
	mkdir -p $(PKGSRC)
	git ls-files -z | tar -c --null -T - -f - | tar -x -C $(PKGSRC) -f -
	cd $(PKGSRC) && dpkg-buildpackage -b -us -uc

clean:
	rm -rf $(BUILD) $(SANBUILD)
