# make run      open the sample publication in the viewer (x86_64, development engine)
# make test     build both architectures and run every test
# make package  the folders and zips a publisher ships
# make bench    the viewer against its limits, each figure beside a peer
ARCHES := i686 x86_64
JOBS ?= $(shell nproc)
BUILDS := $(addprefix build-,$(ARCHES))
TESTS := $(addprefix test-,$(ARCHES))

.PHONY: all setup build test run package bench clean $(BUILDS) $(TESTS)

all: build

setup:
	@bash scripts/setup.sh

build: $(BUILDS)

# Static pattern rules: make looks for no implicit rule for a phony target.
$(BUILDS): build-%: setup
	@test -f build/$*/build.ninja || cmake --preset $* >/dev/null
	@cmake --build build/$* -j $(JOBS)

# Both architectures are built before any test runs; then each runs its tests.
# An end-to-end test that fails runs once more, its first failure printed in
# full, and the run ends with the list of tests that needed that second run;
# a unit test never runs twice (tests/run_ctest.py).
RUN_TESTS = python3 tests/run_ctest.py --jobs $(JOBS)
test: build
	@$(RUN_TESTS) $(addprefix build/,$(ARCHES))

$(TESTS): test-%: build-%
	@$(RUN_TESTS) build/$*

run: build-x86_64
	@python3 scripts/run_viewer.py

package: build
	@python3 scripts/package.py $(ARCHES)

# Not part of test: it times, and prints figures, not verdicts to fail on.
bench: build
	@python3 bench/run.py $(BENCHFLAGS)

clean:
	rm -rf build/i686 build/x86_64 build/run build/package build/screenshots
