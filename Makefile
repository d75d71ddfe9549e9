# The two commands of the README, and a few more for developers.
#   make run    install what building and playing need, build the game alone, prepare
#               build/run and start the game
#   make test   install everything the developers use, build the release and the
#               sanitizer build, then every test of both through one CTest run

# cmake --build runs make below this one, which would announce every folder it enters.
MAKEFLAGS += --no-print-directory

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# CTest runs twice as many tests as there are jobs, with one more game at once than the
# machine has cores (each end-to-end test holds a game slot, a resource lock; a game
# under test draws a frame a tick and mostly waits): beside the games run unit tests,
# which mostly wait on a helper server or take milliseconds.
CTEST = ctest --output-on-failure -j $$(( 2 * $(JOBS) ))
CMAKE_FLAGS ?=

.PHONY: run game play-deps test check deps configure build bench format clean check-sanitize
.PHONY: build-sanitize
.PHONY: fuzz soak
.PHONY: install uninstall package lintian

run: game
	cd $(BUILD)/run && ../pluffet

# A new build tree leaves the tests and benchmarks out (CMake's BUILD_TESTING), so it
# needs neither GoogleTest nor Google Benchmark; one that make test configured keeps
# them. Either way only the targets asked for are built.
GAME_CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	$(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF) $(CMAKE_FLAGS)

# The game and its run folder, and nothing else.
game: play-deps
	$(GAME_CONFIGURE)
	cmake --build $(BUILD) --target pluffet rundir -j $(JOBS)

play-deps:
	./scripts/setup-deps scripts/play-packages.txt

# Both builds, then the tests of both in one CTest schedule, so the long end-to-end tests
# of one build run beside the short tests of the other.
SUITES = $(BUILD)-suites
test: build build-sanitize
	mkdir -p $(SUITES)
	printf 'subdirs("%s")\nsubdirs("%s")\n' "$(abspath $(BUILD))" "$(abspath $(BUILD)-asan)" \
		>$(SUITES)/CTestTestfile.cmake
	cd $(SUITES) && $(CTEST)

check: build
	cd $(BUILD) && $(CTEST)

deps:
	./scripts/setup-deps scripts/play-packages.txt scripts/debian-packages.txt

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# The game and every test built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Its media are the release tree's where that tree has made them from today's sources
# (make test builds it first): each file is rendered once for both trees.
build-sanitize: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLUFFET_SANITIZE=ON \
		-DPLUFFET_MEDIA_FROM=$(abspath $(BUILD))/run/media $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)

check-sanitize: build-sanitize
	cd $(BUILD)-asan && $(CTEST)

# Coverage-guided fuzzers of the level, Ogg, settings and recording readers and of the
# network messages' decoder (clang, libFuzzer), each run for FUZZ_SECONDS; whatever they
# find is left in $(BUILD)-fuzz/findings.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLUFFET_FUZZ=ON
	cmake --build $(BUILD)-fuzz --target fuzzers -j $(JOBS)
	tests/fuzz/run-fuzzers $(BUILD)-fuzz $(FUZZ_SECONDS)

# A scripted two-player session of SOAK_SECONDS under the sanitizer build, with the
# game's resident memory reported at its start and end; then the window checks that
# take long or repeat (the close button under the jingles, the lost display again and
# again), which make test leaves out; and a round on two machines through a long lossy
# link for NETWORK_SOAK_SECONDS, past the hurry-up and the too-late jingle, then the
# same straight on loopback, then a round in the lockstep mode; last, the README's play
# command on a fresh Debian 12 made by debootstrap in a chroot (as root, and said to be
# skipped otherwise; its base system and packages are kept in $(BUILD)/fresh-debian, so
# a second run fetches nothing).
SOAK_SECONDS ?= 600
NETWORK_SOAK_SECONDS ?= 200
SOAK_ENV = PYTHONDONTWRITEBYTECODE=1 PLUFFET_BIN=$(CURDIR)/$(BUILD)-asan/pluffet \
	  PLUFFET_RUN_DIR=$(CURDIR)/$(BUILD)-asan/run PLUFFET_SOURCE_DIR=$(CURDIR) \
	  PLUFFET_CLOSE_REQUEST=$(CURDIR)/$(BUILD)-asan/tests/close_request \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=99:fast_unwind_on_malloc=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=99
soak: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLUFFET_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan --target pluffet rundir close_request watch_flood -j $(JOBS)
	cd tests/e2e && SOAK_SECONDS=$(SOAK_SECONDS) $(SOAK_ENV) python3 test_soak.py
	cd tests/e2e && $(SOAK_ENV) python3 test_window.py --soak
	cd tests/e2e && NETWORK_SOAK_SECONDS=$(NETWORK_SOAK_SECONDS) $(SOAK_ENV) python3 test_network.py --soak
	cd tests/e2e && PYTHONDONTWRITEBYTECODE=1 PLUFFET_SOURCE_DIR=$(CURDIR) JOBS=$(JOBS) \
	  PLUFFET_FRESH_CACHE=$(CURDIR)/$(BUILD)/fresh-debian python3 fresh_machine.py || [ $$? -eq 77 ]
	cd tests/e2e && WATCH_LATE_SECONDS=60 PLUFFET_WATCH_FLOOD=$(CURDIR)/$(BUILD)-asan/tests/watch_flood \
	  $(SOAK_ENV) python3 test_watch.py

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-suites

# What an install and the package hold: the game, its media, icons and manual page.
# Like a distribution's build, these install no packages: scripts/play-packages.txt
# lists what they need.
.PHONY: installable
installable:
	$(GAME_CONFIGURE)
	cmake --build $(BUILD) --target pluffet rundir icons packaging_docs -j $(JOBS)

# Installs the game under PREFIX; DESTDIR, if given, is a staging root in front of it.
PREFIX ?= /usr/local
install: installable
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the last install from this build put in place (cmake --install lists it
# in install_manifest.txt, DESTDIR included), then the game's own folders it left
# empty; folders shared with other programs (bin, share/icons, ...) stay.
GAME_FOLDERS = lib/pluffet share/pluffet share/doc/pluffet
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { \
		echo "make uninstall: no $(BUILD)/install_manifest.txt; nothing was installed from $(BUILD)" >&2; \
		exit 1; }
	xargs -d '\n' rm -f -- < $(BUILD)/install_manifest.txt
	for d in $(GAME_FOLDERS); do \
		[ ! -d "$(DESTDIR)$(PREFIX)/$$d" ] || find "$(DESTDIR)$(PREFIX)/$$d" -depth -type d -empty -delete; \
	done
	rm -f $(BUILD)/install_manifest.txt

# The Debian package, pluffet_<version>_<arch>.deb, in $(BUILD). Its time stamps are
# the changelog's date, so the same sources give the same bytes.
package: installable
	cd $(BUILD) && cpack -G DEB

# Debian's package checker on that package: an error or a warning fails, notes are shown.
lintian: package
	lintian --fail-on error,warning --display-info $(BUILD)/pluffet_*.deb
