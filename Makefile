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
DEPS = $(PKGDEPS) python3 lame xvfb xdotool x11-apps \
	x11-utils imagemagick groff-base mandoc man-db bash-completion lintian \
	valgrind libxtst-dev afl++ openbox wmctrl weston tmux
# Installed where the release has them: the compatibility library beside the
# classic one (Debian 12; later releases have only the compatibility library,
# as the system's SDL 1.2).
MAYDEPS = libsdl1.2-compat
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

# install-missing PACKAGES[,MAYBE]: installs those of PACKAGES, and of MAYBE
# those the release has (that apt has a version of, not merely a name other
# packages replace), that are not installed.  The package lists are
# brought up to date first when anything is missing by the lists as they are.
missing = for p in $(1) $$(for p in $(2); do \
		apt-cache show $$p 2>/dev/null | grep -q '^Version:' && \
		echo $$p; done); do \
	dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | \
	grep -q '^install ok installed$$' || echo $$p; done
install-missing = if [ -n "$$($(missing))" ]; then \
		$(SUDO) apt-get update -q && missing=$$($(missing)) && \
		echo "installing:" $$missing && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive \
			apt-get install -y -q $$missing; \
	fi

.PHONY: all deps build sanitize-build check releases demo bench install \
	package clean

all: build

deps:
	@$(call install-missing,$(DEPS),$(MAYDEPS))

build:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j

sanitize-build:
	cmake -S . -B $(SANBUILD) -DSANITIZE=ON
	cmake --build $(SANBUILD) -j

check: deps build sanitize-build
	cd $(BUILD) && ctest --output-on-failure -j4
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

demo: deps build
	sh demo/trackdeck.sh $(BUILD)
	sh demo/blitpane.sh $(BUILD)

bench: deps build
	PYTHONPATH=tests python3 bench/run.py $(BUILD)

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
