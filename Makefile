# The README's commands. Each one installs what is missing first (idempotent).
JOBS ?= $(shell nproc)
# ccache keys on paths relative to the tree, so clones in other folders share their objects.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# The precompiled headers are cacheable only when their macros and timestamps are not part of the key.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: setup demo test bench sanitize tsan fuzz clean references

setup:
	@scripts/setup

build/release/build.ninja: CMakeLists.txt CMakePresets.json
	cmake --preset release >/dev/null

# Everything the tests use: libraries, modules, tools and test binaries (the benchmarks are bench's).
release: setup build/release/build.ninja
	cmake --build --preset release -j $(JOBS)

# Only what the demo runs: the host and the VST module.
demo: setup build/release/build.ninja
	cmake --build --preset release -j $(JOBS) --target purlane-host purlane_vst
	@scripts/demo

# Takes the editor's current looks as the stored pictures the snapshot test compares with
# (tests/morvane/common/views/reference): run it when a change to the looks is meant. The suite
# then runs again in a new process: a picture that does not come out the same again is no reference.
references: setup build/release/build.ninja
	cmake --build --preset release -j $(JOBS) --target productviews_tests
	PURLANE_UPDATE_REFERENCES=1 ctest --preset release -R '^MorvaneEditorSnapshotTest\.EveryTabLooksAsItsReference$$'
	ctest --preset release -R '^MorvaneEditorSnapshotTest\.'

test: release
	ctest --preset release -j $(JOBS)

bench: release
	cmake --build --preset release -j $(JOBS) --target benchmarks
	@scripts/bench

sanitize: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	# use_tls=0: the leak checker's thread tracer (GCC 12's runtime) crashes at exit reading the
	# thread-local storage of a process that loaded and unloaded a plug-in module. Thread-local
	# storage only adds roots, so without it nothing can hide a leak.
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:use_tls=0 ctest --preset asan -j $(JOBS)

tsan: setup
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target core_tests audiodata_tests product_tests productviews_tests vst_tests purlane_vst module_exit_host x_server_loss_host rtas_concurrency_tests purlane_rtas
	TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp ctest --preset tsan -j $(JOBS) -R "Concurrency|Concurrent|Thread|ManyInstances|RealTimeSafety|ModuleExitWithDialog|VstEditorServerLoss|ZFrameworkLock|ZSignalLooper|ZLooper|ZSemaphore|ZSilentDriver|ZWriteDriver|ZRedux"

fuzz: setup
	@scripts/fuzz $${FUZZ_SECONDS:-60}

clean:
	rm -rf build
