// SUBR9165 through the recording host against a plain libcurl transfer of
// the same URL into a std::string with a fresh handle per transfer (the
// floor), from one loopback server; the widening of the result text alone;
// and the peak resident memory of one 64 MiB fetch. A summary of the figures
// and their targets follows Google Benchmark's own output.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "body_text.h"
#include "isolation.h"
#include "lisp.h"
#include "loopback.h"
#include "recording_host.h"
#include "test_pki.h"

namespace {

using loopback::HttpServer;
using testing_host::Module;
using testing_host::RecordingHost;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
// Runs of each benchmark, interleaved at random with the others' runs so
// that a change in the machine's load falls on all of them alike.
constexpr int kRepetitions = 15;
constexpr int kLargeRepetitions = 9;  // for the 64 MiB transfers

std::shared_ptr<const std::string> makeBody(std::size_t size) {
    auto body = std::make_shared<std::string>(size, '\0');
    for (std::size_t i = 0; i < size; ++i) (*body)[i] = static_cast<char>('a' + i % 26);
    return body;
}

struct Case {
    std::string label;  // "HTTP 1 KiB"
    std::string url;
    std::size_t size;
    double target;
};

// ---- the two ways of fetching ----------------------------------------------

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

using Clock = std::chrono::steady_clock;

// The floor: libcurl's defaults, a fresh handle per transfer, the body into
// a std::string. libcurl's global state is set up around the transfer, as a
// program does once at its start, and not counted in its time; released
// again, it lets every SUBR9165 call set it up and release it in full.
std::optional<Clock::duration> floorTransfer(const Case& c) {
    curl_global_init(CURL_GLOBAL_ALL);
    const Clock::time_point start = Clock::now();
    std::optional<Clock::duration> time;
    {
        std::string body;
        CURL* handle = curl_easy_init();
        curl_easy_setopt(handle, CURLOPT_URL, c.url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        const CURLcode result = curl_easy_perform(handle);
        curl_easy_cleanup(handle);
        benchmark::DoNotOptimize(body.data());
        if (result == CURLE_OK && body.size() == c.size) time.emplace();
    }
    if (time) *time = Clock::now() - start;
    curl_global_cleanup();
    return time;
}

// One (SUBR9165 url) as the host makes it: the argument list is built for
// the call, the host keeps its own copy of the result text and drops it
// afterwards.
bool callSubr9165(RecordingHost& host, const AcStdString& url, std::size_t size) {
    korvan::ArgumentList arguments({url});
    host.funCode = 0;
    host.args = arguments.head();
    host.result = {};
    Module::instance().send(kInvkSubrMsg, nullptr);
    host.args = nullptr;
    const bool whole = host.result.isString() && host.result.text.size() == size;
    host.result = {};
    return whole;
}

// The floor and SUBR9165 take turns, each going first every other time, so
// that both meet the machine in the same state. Reports the time per call of
// each and their ratio.
void againstTheFloor(benchmark::State& state, const Case& c) {
    RecordingHost host;
    const AcStdString url = testing_host::host(c.url);
    Clock::duration floorTime{};
    Clock::duration moduleTime{};
    bool floorFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == floorFirst) {
                const std::optional<Clock::duration> time = floorTransfer(c);
                if (!time) state.SkipWithError("the floor's transfer failed");
                floorTime += time.value_or(Clock::duration{});
            } else {
                const Clock::time_point start = Clock::now();
                if (!callSubr9165(host, url, c.size)) state.SkipWithError("SUBR9165 did not hand back the body");
                moduleTime += Clock::now() - start;
            }
        }
        floorFirst = !floorFirst;
    }
    const auto perCall = [](Clock::duration total) {
        return benchmark::Counter(std::chrono::duration<double, std::micro>(total).count(),
                                  benchmark::Counter::kAvgIterations);
    };
    state.counters["floor_us"] = perCall(floorTime);
    state.counters["SUBR9165_us"] = perCall(moduleTime);
    state.counters["ratio"] = floorTime.count() > 0
                                  ? static_cast<double>(moduleTime.count()) / static_cast<double>(floorTime.count())
                                  : 0.0;
}

void widening(benchmark::State& state, std::shared_ptr<const std::string> body) {
    for (auto _ : state) {
        const AcStdString text = widenBody(*body);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body->size()));
}

// What the host's acedRetStr does with the text: it measures and copies it.
void hostCopy(benchmark::State& state, std::shared_ptr<const std::string> body) {
    const AcStdString text = widenBody(*body);
    for (auto _ : state) {
        AcStdString copy;
        copy = text.c_str();
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body->size()));
}

// ---- peak memory -----------------------------------------------------------

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1.
long long statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
    return -1;
}

// In a child, so that nothing of the benchmark's own heap is reused: after
// a small fetch has set libcurl up, the peak is reset to the resident size,
// one fetch of `c` is made, and the growth of the peak is reported.
std::optional<double> peakMultiple(const Case& c, const std::string& warmUpUrl) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const loopback::Descriptor readEnd(fds[0]);
    loopback::Descriptor writeEnd(fds[1]);
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        long long growth = -1;
        {
            RecordingHost host;
            const AcStdString url = testing_host::host(c.url);
            callSubr9165(host, testing_host::host(warmUpUrl), kKiB);
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5" << std::flush;  // the peak becomes the current resident size
            const long long baseline = statusBytes("VmRSS");
            if (clear && baseline > 0 && callSubr9165(host, url, c.size))
                growth = statusBytes("VmHWM") - baseline;
        }
        [[maybe_unused]] const ssize_t n = ::write(writeEnd.get(), &growth, sizeof growth);
        ::_exit(0);
    }
    writeEnd.reset();
    long long growth = -1;
    const bool read = ::read(readEnd.get(), &growth, sizeof growth) == sizeof growth;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!read || growth < 0) return std::nullopt;
    return static_cast<double>(growth) / static_cast<double>(c.size);
}

// ---- the summary -----------------------------------------------------------

// Passes every run to the console and keeps the medians.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                medians[run.run_name.function_name] = run;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Run> medians;
};

std::string formatTime(double seconds) {
    char text[32];
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

double seconds(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

}  // namespace

int main(int argc, char** argv) {
    // The defaults of this run; arguments given later override them.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // Every transfer goes to loopback: a proxy set for the machine must not take it.
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);

    // HTTPS is verified as the module verifies it: in a private mount
    // namespace, libcurl's certificate bundle is this run's own authority.
    const loopback::TestAuthority authority("vardel benchmark authority");
    const loopback::TemporaryFile bundle(authority.certificatePem());
    const std::string noTrust = loopback::trustOnly(bundle.path());

    const auto body1k = makeBody(kKiB);
    const auto body1m = makeBody(kMiB);
    const auto body64m = makeBody(64 * kMiB);
    const auto route = [&](const loopback::Request& request) {
        if (request.target == "/1k") return loopback::reply(200, body1k);
        if (request.target == "/1m") return loopback::reply(200, body1m);
        if (request.target == "/64m") return loopback::reply(200, body64m);
        return loopback::reply(404, "no such body");
    };
    const HttpServer http(route);
    std::optional<HttpServer> https;
    if (noTrust.empty()) https.emplace(route, authority.certify("127.0.0.1", {"IP:127.0.0.1"}));

    std::vector<Case> cases = {{"HTTP 1 KiB", http.url("/1k"), kKiB, 1.10},
                               {"HTTP 1 MiB", http.url("/1m"), kMiB, 1.15},
                               {"HTTP 64 MiB", http.url("/64m"), 64 * kMiB, 1.15}};
    if (https) cases.push_back({"HTTPS 1 KiB", https->url("/1k"), kKiB, 1.10});

    Module::instance();
    // The module traces every transfer to standard error; that goes to
    // /dev/null, as it would otherwise dominate the time.
    std::fflush(stderr);
    const loopback::Descriptor savedStderr(::dup(2));
    {
        const loopback::Descriptor devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        ::dup2(devNull.get(), 2);
    }

    const std::optional<double> peak = peakMultiple(cases[2], cases[0].url);

    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(c.label.c_str(), againstTheFloor, c)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(c.size >= 64 * kMiB ? kLargeRepetitions : kRepetitions)
            ->ReportAggregatesOnly(true);
    }
    for (const auto& [name, body] : {std::pair{"1 MiB", body1m}, std::pair{"64 MiB", body64m}}) {
        benchmark::RegisterBenchmark(("widening/" + std::string(name)).c_str(), widening, body)
            ->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("host copy/" + std::string(name)).c_str(), hostCopy, body)
            ->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
    }

    MedianKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stderr);
    ::dup2(savedStderr.get(), 2);

    std::printf("\nSUBR9165 against the floor (time per call, median of %d runs; %d at 64 MiB)\n",
                kRepetitions, kLargeRepetitions);
    std::printf("%-13s %12s %12s %7s %9s\n", "case", "floor", "SUBR9165", "ratio", "target");
    for (const Case& c : cases) {
        const auto run = reporter.medians.find(c.label);
        if (run == reporter.medians.end()) {
            std::printf("%-13s %s\n", c.label.c_str(), "not measured");
            continue;
        }
        const benchmark::UserCounters& counters = run->second.counters;
        const double ratio = counters.at("ratio").value;
        std::printf("%-13s %12s %12s %7.3f %5s%.2f  %s\n", c.label.c_str(),
                    formatTime(counters.at("floor_us").value * 1e-6).c_str(),
                    formatTime(counters.at("SUBR9165_us").value * 1e-6).c_str(), ratio, "<= ",
                    c.target, ratio <= c.target ? "met" : "MISSED");
    }
    if (!https) std::printf("HTTPS 1 KiB   not measured: %s\n", noTrust.c_str());
    const auto figure = [&](const std::string& name) -> const benchmark::BenchmarkReporter::Run* {
        const auto run = reporter.medians.find(name);
        return run == reporter.medians.end() ? nullptr : &run->second;
    };
    std::printf("\nParts of SUBR9165's time that the floor does not have (median):\n");
    for (const char* size : {"1 MiB", "64 MiB"}) {
        const auto* widen = figure(std::string("widening/") + size);
        const auto* copy = figure(std::string("host copy/") + size);
        if (widen == nullptr || copy == nullptr) continue;
        const auto rate = widen->counters.find("bytes_per_second");
        std::printf("  %-6s body: widening to the result text %s (%.0f MB/s), the host's copy of the text %s\n",
                    size, formatTime(seconds(*widen)).c_str(),
                    rate == widen->counters.end() ? 0.0 : rate->second.value / 1e6,
                    formatTime(seconds(*copy)).c_str());
    }
    if (peak)
        std::printf("Peak resident memory of one 64 MiB fetch: %.2f x the body (target <= 6: %s)\n",
                    *peak, *peak <= 6.0 ? "met" : "MISSED");
    else
        std::printf("Peak resident memory of one 64 MiB fetch: not measured\n");
    return 0;
}
