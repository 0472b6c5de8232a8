# Entry points of the project. `make run` and `make test` work on a fresh
# Debian 12 machine: both install what is missing first.
JOBS      ?= $(shell nproc)
BUILD     ?= build
ASAN      ?= build-asan
SANITIZE  ?= 1
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
export QT_QPA_PLATFORM ?= offscreen

.PHONY: desk-server deps build build-asan test test-fast run desk screenshot soak bench fuzz clean

deps:
	@tools/deps.sh

build: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	@test -f $(ASAN)/CMakeCache.txt || cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQUILLMAR_SANITIZE=ON -DQUILLMAR_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)

# Every test, in the normal build and again under ASan + UBSan.
test: build
	tools/with-test-services.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
ifeq ($(SANITIZE),1)
	$(MAKE) build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/.ci/lsan.supp \
	  tools/with-test-services.sh ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)
endif

# The normal build's tests only, for a quick round while developing.
test-fast: build
	tools/with-test-services.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	tools/run.sh $(BUILD)

# The operators' desk on the machine root of `make run` (start that first, in
# another terminal, to see the desk beside the running core), on the screen.
desk: build
	env -u QT_QPA_PLATFORM QUILLMAR_ROOT="$(CURDIR)/$(BUILD)/run-root" $(BUILD)/desk/app/OperatorDesk

# docs/desk.png: the desk in the simulated world on a virtual X display.
screenshot: build
	tools/screenshot.sh $(BUILD) docs/desk.png

# The core for a long while in the simulated world (an hour of simulated time
# in SOAK_MINUTES): rates, CPU, memory, losses. By hand only, not in `make test`.
SOAK_MINUTES ?= 10
soak: build
	SOAK_MINUTES=$(SOAK_MINUTES) $(BUILD)/tools/scenario/quillmar-scenario --soak

# The PostgreSQL benchmarks run on the throw-away server of with-test-services.sh;
# the status is bench.sh's (non-zero when a benchmark failed).
bench: build
	tools/with-test-services.sh tools/bench.sh $(BUILD)

# The desk's remote data server: its functions and roles installed into the
# PostgreSQL database of the shared tables, e.g.
#   make desk-server DESK_SERVER_DB=postgresql://admin@dbhost/quillmar
# (DESK_ROLE and DESK_OWNER_ROLE name the roles; run it as the tables' owner).
DESK_ROLE       ?= quillmar_desk
DESK_OWNER_ROLE ?= quillmar_desk_owner
desk-server:
	@test -n "$(DESK_SERVER_DB)" || { echo "set DESK_SERVER_DB to the database's connection URI" >&2; exit 2; }
	psql -X -q -v ON_ERROR_STOP=1 -v desk_role="$(DESK_ROLE)" -v owner_role="$(DESK_OWNER_ROLE)" \
	  -f desk/processing/server/desk_server.sql "$(DESK_SERVER_DB)"

# Fuzzing with libFuzzer (clang); the seed corpora are replayed by `make test` too.
FUZZ      ?= build-fuzz
FUZZ_TIME ?= 60
fuzz: deps
	@test -f $(FUZZ)/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMAR_FUZZ=ON -DQUILLMAR_BENCH=OFF
	cmake --build $(FUZZ) -j $(JOBS) --target unit_message_fuzz modem_codec_fuzz lh5_fuzz line_parser_fuzz password_codec_fuzz unit_answer_fuzz
	tools/fuzz.sh $(FUZZ) $(FUZZ_TIME)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
