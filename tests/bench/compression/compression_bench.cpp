// Our encoder (UefiCompress, in this process) beside two peers run as processes on the same
// files: jlha -lh5- (the same LZ77 and Huffman family, an 8 KiB window) and gzip -6. For
// each file of the corpus (text, the shell's program bytes, zeros, random bytes) and for all of them it
// prints the compressed sizes and the times (the minimum of the repetitions, run in pairs
// one right after the other) and the ratios ours/peer. jlha runs on a Java virtual machine,
// so its time is also shown less the time it takes on a one-byte file (its start-up).
// Usage: bench_compression [REPETITIONS]   (default 5). Nothing here passes or fails.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "efi_test/boot_services_fake.h"
#include "support/uefi_compression.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The corpus is built in memory and also written to a temporary directory, because our encoder
// reads the vector while the peers read files. Each entry then goes through Ours, Lh5 and Gzip,
// and the minimum times go to PrintRow. Negative seconds mark a failed run everywhere: they pass
// through Min and come out of the ratios as -1.
constexpr const char *kJlha = "/usr/bin/jlha";
constexpr const char *kGzip = "/usr/bin/gzip";

// The same bytes twice: data for the encoder in this process, file for the peers. main sets file
// once the corpus is complete.
struct Entry {
  std::string name;
  Bytes data;
  fs::path file;
};

// The seed is fixed, so each run compresses the same text and sizes can be compared between runs.
Bytes Text(size_t Size) {
  static const char *const kWords[] = {"firmware ", "boot ", "the ", "option ", "ROM ", "image ", "driver ",
                                       "loads ", "and ", "starts ", "a ", "console\r\n", "variable ", "of ",
                                       "device ", "path ", "protocol ", "handle ", "table ", "memory "};
  std::string text;
  uint32_t seed = 11;
  while (text.size() < Size) {
    seed = seed * 1103515245 + 12345;
    // The index comes from the upper half of the seed, as the low bits of a generator modulo 2^32
    // repeat after short periods.
    text += kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
  }
  // The last word may run past Size; the copy cuts it there.
  return Bytes(text.begin(), text.begin() + static_cast<long>(Size));
}

Bytes Random(size_t Size) {
  Bytes bytes(Size);
  uint32_t seed = 5;
  for (auto &b : bytes) {
    seed = seed * 1664525 + 1013904223;
    // Takes the top byte, whose bits have the longest period.
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// The shell's hosted image, else this program.
Bytes Program(size_t Size) {
#ifdef PROGRAM_FILE
  std::ifstream file(PROGRAM_FILE, std::ios::binary);
#else
  std::ifstream file("/proc/self/exe", std::ios::binary);
#endif
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened gives an empty vector.
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() > Size) bytes.resize(Size);
  return bytes;
}

double Seconds(Clock::duration D) { return std::chrono::duration<double>(D).count(); }

// Runs Command through the shell; the wall time, or a negative value when it failed.
double RunTimed(const std::string &Command) {
  Clock::time_point start = Clock::now();
  // The time covers starting the shell and the peer as well as the compression, unlike the time
  // taken in Ours.
  int status = std::system(Command.c_str());
  double took = Seconds(Clock::now() - start);
  // system returns a wait status, so the exit code counts only when the shell ended normally and
  // was not killed by a signal.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

uint64_t FileSize(const fs::path &File) {
  std::error_code error;
  // The error_code form does not throw for a missing file; the size is then 0, for which PrintRow
  // shows a ratio of -1.
  uint64_t size = fs::file_size(File, error);
  return error ? 0 : size;
}

// The packed size field of the archive's first member header.
uint64_t LhaPackedSize(const fs::path &Archive) {
  std::ifstream file(Archive, std::ios::binary);
  Bytes head(11);
  if (!file.read(reinterpret_cast<char *>(head.data()), 11)) return 0;
  // Little-endian: the bytes 10 27 00 00 (hex) give 0x2710, or 10000. The last byte is widened
  // before its shift, since as an int a value of 0x80 or more would reach the sign bit.
  return head[7] | head[8] << 8 | head[9] << 16 | static_cast<uint64_t>(head[10]) << 24;
}

struct Result {
  uint64_t size = 0;
  double seconds = -1;
};

Result Ours(const Bytes &Data) {
  UINT64 size = 0;
  // Called without a buffer to learn the size needed; this pass stays outside the measured time.
  UefiCompress(Data.data(), Data.size(), nullptr, &size);
  Bytes out(size);
  Clock::time_point start = Clock::now();
  EFI_STATUS status = UefiCompress(Data.data(), Data.size(), out.data(), &size);
  double took = Seconds(Clock::now() - start);
  return {size, status == EFI_SUCCESS ? took : -1};
}

Result Lh5(const fs::path &File, const fs::path &Work) {
  fs::path archive = Work / "out.lzh";
  // If jlha failed with an older archive still there, LhaPackedSize would report that archive's
  // size.
  fs::remove(archive);
  // The cd lets jlha be given a bare file name, so the archive path must not be a relative one.
  std::string command = "cd '" + File.parent_path().string() + "' && " + kJlha + " ao5 '" + archive.string() + "' '" +
                        File.filename().string() + "' >/dev/null 2>&1";
  double took = RunTimed(command);
  return {LhaPackedSize(archive), took};
}

Result Gzip(const fs::path &File, const fs::path &Work) {
  fs::path out = Work / "out.gz";
  // With -c gzip keeps its input, which later repetitions read again. The redirection empties the
  // previous output first.
  double took = RunTimed(std::string(kGzip) + " -6 -c '" + File.string() + "' > '" + out.string() + "'");
  return {FileSize(out), took};
}

// A failed run's -1 is below any real time, so one failure marks the whole series as failed.
double Min(std::vector<double> Values) { return Values.empty() ? -1 : *std::min_element(Values.begin(), Values.end()); }

void PrintRow(const std::string &Name, uint64_t Original, const Result &O, const Result &L, const Result &G,
              double LhaStart) {
  auto ratio = [](double a, double b) { return b > 0 && a >= 0 ? a / b : -1; };
  // Noise can make a short run seem faster than the start-up: 80 ms less 82 ms would be -2, so the
  // floor of one microsecond keeps the divisor positive.
  double lhaWork = L.seconds >= 0 ? std::max(L.seconds - LhaStart, 1e-6) : -1;
  std::printf("%-10s %9llu | %9llu %9llu %9llu | %6.3f %6.3f | %8.1f %8.1f %8.1f %8.1f | %7.2f %7.2f %7.2f\n",
              Name.c_str(), static_cast<unsigned long long>(Original), static_cast<unsigned long long>(O.size),
              static_cast<unsigned long long>(L.size), static_cast<unsigned long long>(G.size),
              ratio(static_cast<double>(O.size), static_cast<double>(L.size)),
              ratio(static_cast<double>(O.size), static_cast<double>(G.size)), O.seconds * 1000, L.seconds * 1000,
              lhaWork * 1000, G.seconds * 1000, ratio(O.seconds, L.seconds), ratio(O.seconds, lhaWork),
              ratio(O.seconds, G.seconds));
}

}  // namespace

int main(int argc, char **argv) {
  int repetitions = 5;
  if (argc > 1) {
    char *end = nullptr;
    long value = std::strtol(argv[1], &end, 10);
    // The first test catches an argument without digits, the second a tail as in "5x". A number
    // too big for long comes back as its limit and fails the range test.
    if (end == argv[1] || *end != '\0' || value < 1 || value > 100) {
      std::fprintf(stderr, "usage: bench_compression [REPETITIONS 1-100]\n");
      return 2;
    }
    repetitions = static_cast<int>(value);
  }
  for (const char *peer : {kJlha, kGzip}) {
    // A missing peer ends the run with 0, before any directory or file is created.
    if (access(peer, X_OK) != 0) {
      std::printf("bench_compression: %s is missing (tools/install-deps installs it); skipped\n", peer);
      return 0;
    }
  }
  efitest::BootServicesFake::Install({.TrackBlocks = false});
  // The process id keeps simultaneous runs out of each other's files.
  fs::path work = fs::temp_directory_path() / ("bench-compression-" + std::to_string(getpid()));
  fs::create_directories(work / "corpus");

  // The program entry is capped at 3 MiB but may be shorter, so the joined entry is at most 7 MiB.
  std::vector<Entry> corpus = {{"text", Text(2 << 20), {}},
                               {"program", Program(3 << 20), {}},
                               {"zeros", Bytes(1 << 20, 0), {}},
                               {"random", Random(1 << 20), {}}};
  Bytes all;
  for (const Entry &e : corpus) all.insert(all.end(), e.data.begin(), e.data.end());
  // Added after the join, so it holds the four entries and not itself.
  corpus.push_back({"all", all, {}});
  for (Entry &e : corpus) {
    e.file = work / "corpus" / (e.name + ".bin");
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a peer opens it.
    std::ofstream(e.file, std::ios::binary)
        .write(reinterpret_cast<const char *>(e.data.data()), static_cast<std::streamsize>(e.data.size()));
  }
  fs::path tiny = work / "corpus" / "tiny.bin";
  std::ofstream(tiny, std::ios::binary).write("x", 1);

  std::vector<double> starts;
  // One byte leaves almost nothing to compress, so this time is nearly all start-up.
  for (int i = 0; i < repetitions; ++i) starts.push_back(Lh5(tiny, work).seconds);
  const double lhaStart = Min(starts);

  std::printf("UEFI compression (ours) beside jlha -lh5- and gzip -6; %d repetitions, minimum times\n", repetitions);
  std::printf("jlha start-up (a one-byte file): %.1f ms\n\n", lhaStart * 1000);
  std::printf("%-10s %9s | %9s %9s %9s | %6s %6s | %8s %8s %8s %8s | %7s %7s %7s\n", "file", "bytes", "ours", "lh5",
              "gzip", "sz/lh5", "sz/gz", "ours ms", "lh5 ms", "lh5-st", "gzip ms", "t/lh5", "t/lh5-st", "t/gz");
  for (const Entry &e : corpus) {
    std::vector<double> ours, lh5, gzip;
    Result o, l, g;
    for (int i = 0; i < repetitions; ++i) {
      o = Ours(e.data);
      l = Lh5(e.file, work);
      g = Gzip(e.file, work);
      ours.push_back(o.seconds);
      lh5.push_back(l.seconds);
      gzip.push_back(g.seconds);
    }
    // o, l and g still hold the last repetition: its sizes are kept and only the times are
    // replaced by the minima.
    o.seconds = Min(ours);
    l.seconds = Min(lh5);
    g.seconds = Min(gzip);
    PrintRow(e.name, e.data.size(), o, l, g, lhaStart);
  }
  std::printf("\nsz/x: our size over the peer's; t/x: our time over the peer's (below 1: we are faster);\n"
              "lh5-st: jlha's time less its start-up. lh5 sizes are the archive member's packed size.\n");
  fs::remove_all(work);
  efitest::BootServicesFake::Remove();
  return 0;
}
