# The README's commands. `make test` and `make example` each do the whole set-up on a fresh
# Debian machine: install the packages that are missing, configure, build.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake g++ make libf2c2-dev libgtest-dev libbenchmark-dev libxrl-dev python3-xraylib gnuplot-nox \
  libcli11-dev librandom123-dev python3 libopenmpi-dev openmpi-bin procps clang libfuzzer-14-dev \
  libtomlplusplus-dev nlohmann-json3-dev python3-jsonschema libvecgeom-dev libvgdml-dev vecgeom-dev \
  libhdf5-dev python3-h5py pandoc libxerces-c-dev
# `make fuzz`: seconds each fuzz target runs (CI runs them briefly).
FUZZ_TIME ?= 60
FUZZ_BUILD ?= build-fuzz
SANITIZE_BUILD ?= build-asan

# `make validate`: history scale of the validation report (1: the short report, about ten
# minutes on 15 cores; 40: the full one, overnight).
VALIDATE_HISTORIES ?= 1

.PHONY: all deps configure build test test-unit example data bench fuzz sanitize validate clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

example: build
	tools/run_examples.sh $(BUILD)

data: build
	$(BUILD)/kiro/kiro data/media.txt data/vaskjob.xse

# The micro-benchmarks (briefly: 0.1 s of each), then the benchmark problems and examples, the
# generators and parallel runs, and the cost of the electron steps.
bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSHOWER_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/shower_bench --benchmark_min_time=0.1
	$(BUILD)/bench/geometry_bench --benchmark_min_time=0.1
	bench/run.sh $(BUILD)
	bench/parallel.sh $(BUILD)
	bench/estep_cost.sh $(BUILD)

# The validation report: the set-up of `make test` (with the benchmarks' option, for the
# electron-step study), then validation/validate.py on every core. It writes
# $(BUILD)/validation/report.md, report.html and plots/; exit status 1 when a verdict fails (the
# report is written all the same).
validate: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSHOWER_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	python3 validation/validate.py --build $(BUILD) --histories $(VALIDATE_HISTORIES)

# The fuzz targets (libFuzzer, clang; AddressSanitizer and UndefinedBehaviorSanitizer): each runs
# FUZZ_TIME seconds from its seed corpus in fuzz/corpus/, on a copy of it under $(FUZZ_BUILD)/run.
# Leak detection is off: a stop returns to the target by longjmp, past the destructors of the
# message's strings. Any crash, hang (10 s) or sanitizer report fails the target.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release -DSHOWER_FUZZ=ON \
	  -DSHOWER_TESTS=OFF -DSHOWER_LTO=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_params fuzz_data fuzz_media fuzz_rundesc fuzz_options \
	  fuzz_gdmlmat
	@set -e; for t in params data media rundesc options gdmlmat; do \
	  rm -rf $(FUZZ_BUILD)/run/$$t && mkdir -p $(FUZZ_BUILD)/run/$$t/corpus && cp fuzz/corpus/$$t/* $(FUZZ_BUILD)/run/$$t/corpus/; \
	  echo "fuzz_$$t: $(FUZZ_TIME) s"; \
	  ( cd $(FUZZ_BUILD)/run/$$t && ASAN_OPTIONS=detect_leaks=0 ../../fuzz/fuzz_$$t -max_total_time=$(FUZZ_TIME) \
	      -timeout=10 -detect_leaks=0 -close_fd_mask=3 -print_final_stats=1 corpus > fuzz.log 2>&1 ) \
	    || { tail -40 $(FUZZ_BUILD)/run/$$t/fuzz.log; exit 1; }; \
	  grep -E "^#[0-9]+[[:space:]]+DONE" $(FUZZ_BUILD)/run/$$t/fuzz.log; \
	done

# The programs built with AddressSanitizer and UndefinedBehaviorSanitizer, and both examples
# run with them (fewer histories): any report ends the run with a non-zero status.
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Release -DSANITIZE=ON -DSHOWER_TESTS=OFF -DSHOWER_LTO=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target slabdet cyldet gdmldet
	tools/run_sanitized.sh $(SANITIZE_BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD)
