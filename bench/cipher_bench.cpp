// Costs of the stored-value ciphers: a seal-sized text through a new cipher
// object (the key schedule dominates), and the hex form of a large value.
#include <benchmark/benchmark.h>

#include "platform/signing/cssl.hpp"
#include "util/blowfish.hpp"

using wcv::util::CrypBlowfish;

static void SealRoundTrip(benchmark::State& state) {
    const std::string text = "FT 2024/00001234;2024-05-01;123.45;abcd";
    for (auto _ : state) {
        // Each direction builds its own cipher object, so one iteration pays for two key set-ups.
        std::string hex = CrypBlowfish().encryptString(text, "k0a1b2c3d4e5f6g7h", true);
        benchmark::DoNotOptimize(CrypBlowfish().decryptString(hex, "k0a1b2c3d4e5f6g7h", true));
    }
}
BENCHMARK(SealRoundTrip);

static void HexOfLargeValue(benchmark::State& state) {
    // One object serves every iteration, so building it stays outside the timed loop, unlike in
    // SealRoundTrip.
    CrypBlowfish c;
    const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        std::string hex = c.encryptString(text, "key", true);
        benchmark::DoNotOptimize(c.decryptString(hex, "key", true));
    }
    // Counts the text once per iteration although it is both encrypted and decrypted: with 65,536
    // characters, the rate printed is that of whole round trips.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(HexOfLargeValue)->Arg(1 << 16);

static void PasswordCipherRoundTrip(benchmark::State& state) {
    using wcv::platform::signing::Cssl;
    // Both calls are static and take the password each time, so whatever they derive from it is
    // timed too.
    for (auto _ : state) {
        auto c = Cssl::encrypt("palavra-passe", "Chave;Da-Instalacao!,.:?");
        benchmark::DoNotOptimize(Cssl::decrypt(*c, "Chave;Da-Instalacao!,.:?"));
    }
}
BENCHMARK(PasswordCipherRoundTrip);

BENCHMARK_MAIN();
