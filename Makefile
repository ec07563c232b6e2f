# Entry points for users and CI. `make test` and `make run` install what is
# missing, configure, build and then test or run.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test test-quick test-sanitize run movie plot scenarios bench fuzz package clean format format-check

all: build

deps:
	@./scripts/install-deps.sh

CMAKE_OPTIONS ?=

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_OPTIONS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# A user who is not root keeps the tests' temporary files in the build tree
# (TEST_TMPDIR), where no file that another user's test run left in /tmp is
# in the way. Root's runs stay in /tmp, where the tests that drop to the user
# nobody can reach them.
TEST_TMP = $(abspath $(BUILD_DIR))/test-tmp/
TEST_ENV = $(if $(filter 0,$(shell id -u)),,TEST_TMPDIR=$(TEST_TMP))
SKIP_NOTE = $(if $(filter 0,$(shell id -u)),,echo "Not root: granuloma-sweep-slurm_test is skipped (the one-node test Slurm runs its daemons as root).";)
test: build
	@$(SKIP_NOTE) mkdir -p $(TEST_TMP) && cd $(BUILD_DIR) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS)

# The GoogleTest programs alone (model, runner, windows): a few minutes.
test-quick: build
	@mkdir -p $(TEST_TMP) && cd $(BUILD_DIR) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS) -L quick

# Every C++ file of the tree as .clang-format says; format-check only lists
# those that differ and fails (CI runs it).
CXX_SOURCES = $(shell git ls-files '*.cpp' '*.h')
format: deps
	@clang-format -i $(CXX_SOURCES)
format-check: deps
	@clang-format --dry-run --Werror $(CXX_SOURCES)

# Every test again in a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-asan/: a report fails its test. A test
# that failed only because the leak checker itself crashed at a program's exit
# runs once more (scripts/ctest-sanitize.py says why).
test-sanitize:
	@$(MAKE) --no-print-directory build BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_OPTIONS=-DGR_SANITIZE=ON
	@cd build-asan && python3 ../scripts/ctest-sanitize.py $(JOBS)

# The main job: 200 days on the bundled parameter file, a statistics row per
# day and a saved state every 100 days, into output/. The runner's summary
# names the seed and the files it wrote; SEED=N repeats a run.
PARAMS ?= data/default.xml
SEED ?=
# With a display it opens the desktop program (interactive: press space to
# start); without one it runs the same job headless.
RUN_OPTIONS = $(PARAMS) $(if $(SEED),--seed $(SEED)) --days 200 \
	--csv-interval 144 --state-interval 14400 --test1 m,1,144 --output output
run: build
	@mkdir -p output
	@if [ -n "$$DISPLAY" ]; then \
		./$(BUILD_DIR)/run/granuloma $(RUN_OPTIONS); \
	else \
		./$(BUILD_DIR)/run/granuloma-run $(RUN_OPTIONS) && \
		echo "No display: the run went without windows. To open them: make run on a desktop, or xvfb-run -a ./$(BUILD_DIR)/run/granuloma $(PARAMS) --script -o output"; \
	fi

# A movie of the same run, without windows: 200 days of PARAMS with seed 1
# (SEED=N for another), a frame every 6 simulated hours, as an H.264 MP4 in
# output/ (MOVIE=FILE for another name). Takes about a minute.
MOVIE_SEED = $(if $(SEED),$(SEED),1)
MOVIE ?= output/$(basename $(notdir $(PARAMS)))-seed$(MOVIE_SEED).mp4
movie: build
	@mkdir -p $(dir $(MOVIE))
	@./$(BUILD_DIR)/run/granuloma-run $(PARAMS) --seed $(MOVIE_SEED) --days 200 --test1 m,1,144 \
		--movie $(MOVIE)

# A picture of the main time series of a run's statistics file; PARAMS names
# the parameter file of the run in the title. The runner tells the steps of
# a day.
CSV ?= output/seed1.csv
PNG ?= $(CSV:.csv=.png)
plot: build
	@GRANULOMA_RUN=$(BUILD_DIR)/run/granuloma-run ./scripts/plot-run.sh $(CSV) $(PNG) $(PARAMS)
	@echo "Picture: $(PNG)"

# The scenario check: each file of data/ with seeds 1 to 20 for 200 days, two
# runs at a time, as granuloma-sweep replicates sweeps judged by its package;
# takes about 20 minutes, so it is not part of make test. KEEP=DIR keeps the
# runs (and runs only what is missing there).
scenarios: build
	@./scripts/scenarios.sh $(BUILD_DIR)/run/granuloma-run data

# Each libFuzzer target (the saved-state reader with a few steps, the
# parameter-file reader) for FUZZ_TIME seconds, one after the other; builds
# with clang in build-fuzz/ and seeds from files the runner writes.
FUZZ_TIME ?= 600
fuzz: build
	@./scripts/fuzz.sh $(BUILD_DIR) build-fuzz $(FUZZ_TIME)

bench: build
	@./$(BUILD_DIR)/bench/step_bench
	@./$(BUILD_DIR)/bench/vis_bench

# The Debian package granuloma_<version>_amd64.deb in the build folder, from
# a Release build (cmake/GrPackage.cmake says what it holds).
package: build
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null && ls -1 $(CURDIR)/$(BUILD_DIR)/granuloma_*.deb

clean:
	@rm -rf $(BUILD_DIR)
