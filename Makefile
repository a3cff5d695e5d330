# The README's commands. `make test` and `make example` each do the whole set-up on a fresh
# Debian machine: install the packages that are missing, configure, build.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake g++ make libf2c2-dev libgtest-dev libbenchmark-dev libxrl-dev python3-xraylib gnuplot-nox \
  libcli11-dev librandom123-dev python3 libopenmpi-dev openmpi-bin procps libtomlplusplus-dev \
  nlohmann-json3-dev

.PHONY: all deps configure build test test-unit example data bench clean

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

# The micro-benchmarks (briefly: 0.1 s of each), then the benchmark problems and examples.
bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DSHOWER_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/shower_bench --benchmark_min_time=0.1
	$(BUILD)/bench/slab_geometry_bench --benchmark_min_time=0.1
	$(BUILD)/bench/cyl_geometry_bench --benchmark_min_time=0.1
	bench/run.sh $(BUILD)
	bench/parallel.sh $(BUILD)

clean:
	rm -rf $(BUILD)
