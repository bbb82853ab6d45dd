// One EnumPPDFileData call of psout against the size of the PPD file, 100 KB to 8 MB: the call
// reads the whole file into its tree and lists one key, so its CPU time should grow with the
// file and no faster. The files hold what large PPDs hold (UI blocks of options in groups, main
// keys, defaults, order dependencies, multi-line code values) and one quoted value of a quarter
// of the file, in proportion to its size. No peer does this job through the same export, so the
// figures stand alone: the complexity fit (Google Benchmark's BigO and RMS over the sizes) and
// the bytes per CPU second, which stay level when the growth is linear.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern "C" int EnumPPDFileData(const char* ppdFile, const char* keyName, const char* keyKind,
                               char* data, int size, int* count);

namespace {

// About 2 KB: a UI block of eight options in a group, eight main keys, a default, an order
// dependency and a code value over ten lines.
void AppendBlock(std::string* f, int n) {
  std::string id = std::to_string(n);
  *f += "*OpenGroup: G" + id + "/Group " + id + "\r\n";
  *f += "*OpenUI *Opt" + id + "/Option " + id + ": PickOne\r\n";
  *f += "*OrderDependency: 20 AnySetup *Opt" + id + "\r\n";
  *f += "*DefaultOpt" + id + ": V0\r\n";
  for (int i = 0; i < 8; ++i)
    *f += "*Opt" + id + " V" + std::to_string(i) + "/Value " + std::to_string(i) +
          ": \"<</Opt" + id + " " + std::to_string(i) + ">>setpagedevice\"\r\n";
  *f += "*CloseUI: *Opt" + id + "\r\n*CloseGroup: G" + id + "\r\n";
  for (int i = 0; i < 8; ++i)
    *f += "*PaperDimension P" + id + "_" + std::to_string(i) + "/Paper " + std::to_string(i) +
          ": \"595 842\"\r\n";
  *f += "*Code" + id + ": \"\r\n";
  for (int i = 0; i < 10; ++i) *f += "  /x" + std::to_string(i) + " { 0 0 moveto } bind def\r\n";
  *f += "\"\r\n*End\r\n";
}

std::string MakePpd(size_t bytes) {
  std::string f = "*PPD-Adobe: \"4.3\"\r\n*ModelName: \"Bench Printer\"\r\n";
  f.reserve(bytes + 4096);
  // The long value first, a quarter of the file in lines of 64 bytes.
  f += "*BigValue: \"\r\n";
  std::string line(62, 'q');
  while (f.size() < bytes / 4) f += line + "\r\n";
  f += "\"\r\n*End\r\n";
  for (int n = 0; f.size() < bytes; ++n) AppendBlock(&f, n);
  return f;
}

struct PpdFile {
  std::string path;
  explicit PpdFile(size_t bytes) {
    char name[] = "/tmp/ppdbench.XXXXXX";
    int fd = mkstemp(name);
    path = name;
    std::string text = MakePpd(bytes);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (f) {
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
  }
  ~PpdFile() { unlink(path.c_str()); }
};

void BM_EnumPPDFileData(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  PpdFile file(bytes);
  std::vector<char> buf(16 << 20);
  int count = 0;
  int result = 0;
  for (auto _ : state) {
    result = EnumPPDFileData(file.path.c_str(), "PaperDimension", "Option", buf.data(),
                             static_cast<int>(buf.size()), &count);
    benchmark::DoNotOptimize(result);
  }
  if (result <= 0) state.SkipWithError("nothing listed");
  state.counters["strings"] = count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes));
  state.SetComplexityN(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_EnumPPDFileData)
    ->Arg(100 << 10)
    ->Arg(250 << 10)
    ->Arg(500 << 10)
    ->Arg(1 << 20)
    ->Arg(2 << 20)
    ->Arg(4 << 20)
    ->Arg(6 << 20)
    ->Arg(8 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
