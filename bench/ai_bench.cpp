// ai_bench.cpp: figures of the text generator. Training throughput on 1 and
// 16 MB of text at orders 1, 3 and 8; generation speed; short generations
// on a model of a million contexts; job throughput through worker pools of
// 1, 2, 4 and all hardware threads. The text is synthetic prose: words of a
// fixed vocabulary drawn with Zipf-like frequencies, with punctuation and
// line breaks, so that its n-gram statistics resemble a real script's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "ai/ai_model.hpp"
#include "ai/ai_request.hpp"
#include "ai/ai_thread_pool.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string synthetic_prose(size_t bytes, uint32_t seed) {
    std::mt19937 rng(seed);
    // A letter's repeats in this string set its share of the draws, so e comes up far more often
    // than k.
    const char* letters = "eeeeeeeeeeeettttttttaaaaaaaoooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrddddlllluuucccmmmwwffggyyppbbvk";
    const size_t letter_count = std::char_traits<char>::length(letters);
    std::vector<std::string> words(6000);
    for (std::string& w : words) {
        // Lengths run from 1 (1 + 0 + 0) to 7 (1 + 2 + 4), with a mean of about 4.
        const size_t length = 1 + rng() % 3 + rng() % 5;
        for (size_t i = 0; i < length; ++i) w += letters[rng() % letter_count];
    }
    std::vector<double> weights(words.size());
    // The weight falls with the word's rank: the first word is drawn about twice as often as the
    // second and ten times as often as the tenth.
    for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / static_cast<double>(i + 1);
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    std::string text;
    // The last round can overshoot by a word of 7 letters, a punctuation mark and a space or
    // newline, which fits in the 16 spare bytes, so the string does not reallocate.
    text.reserve(bytes + 16);
    size_t line = 0;
    while (text.size() < bytes) {
        const std::string& w = words[pick(rng)];
        text += w;
        line += w.size() + 1;
        const uint32_t r = rng() % 100;
        // Out of 100 values, 0 to 5 give a comma (6 %) and 6 to 9 a full stop (4 %); the rest add
        // nothing.
        if (r < 6) text += ',';
        else if (r < 10) text += '.';
        if (line > 70) {
            text += '\n';
            line = 0;
        } else {
            text += ' ';
        }
    }
    // Cuts off the overshoot so that the size is exact, possibly in the middle of a word.
    text.resize(bytes);
    return text;
}

void bench_training(const std::string& one_mb, const std::string& sixteen_mb) {
    std::printf("Training (one thread), best of several runs:\n");
    std::printf("  %-6s %-6s %10s %12s %12s\n", "size", "order", "MB/s", "seconds", "contexts");
    for (const std::string* text : {&one_mb, &sixteen_mb}) {
        for (int order : {1, 3, 8}) {
            // Texts under 4 MB get five runs, larger ones two, since each of their runs takes much
            // longer.
            const int runs = text->size() < (4u << 20) ? 5 : 2;
            double best = 1e30;
            size_t contexts = 0;
            for (int run = 0; run < runs; ++run) {
                const auto start = Clock::now();
                const kx_ai::AIModel model = kx_ai::ai_train_model(*text, order);
                // The clock is read before the model goes out of scope, so freeing it is not part
                // of the figure. The minimum is kept because other load on the machine can only
                // add time.
                best = std::min(best, seconds_since(start));
                contexts = model.contexts.size();
            }
            const double mb = static_cast<double>(text->size()) / (1 << 20);
            std::printf("  %3.0fMB  %-6d %10.1f %12.4f %12zu\n", mb, order, mb / best, best, contexts);
        }
    }
}

void bench_generation(const std::string& text) {
    std::printf("Generation of 1,000,000 characters (separator \",,,\"):\n");
    for (int order : {3, 8}) {
        const kx_ai::AIModel model = kx_ai::ai_train_model(text, order);
        // The start is 20 characters, longer than either order, and comes from the training text,
        // so its closing characters are a context the model knows.
        const std::string start = text.substr(1000, 20);
        const auto begin = Clock::now();
        const std::string out = kx_ai::ai_generate_text_impl(true, start, model, 1000000, true, ",,,", order);
        const double s = seconds_since(begin);
        // The length of the start text is subtracted, so the rate does not count characters that
        // were given.
        std::printf("  order %d: %zu characters in %.3f s, %.2f million characters/s\n", order,
                    out.size() - start.size(), s, static_cast<double>(out.size() - start.size()) / s / 1e6);
    }
}

void bench_million_contexts() {
    // Random letters: nearly every 8-character window is a context of its own.
    std::mt19937 rng(7);
    // The 8 extra characters give each start offset from 0 to 999,999 a full 8-character window.
    // With 26^8, about 209 billion, possible windows, repeats among a million are rare.
    std::string text(1000000 + 8, ' ');
    for (char& c : text) c = static_cast<char>('a' + rng() % 26);
    const auto build = Clock::now();
    const kx_ai::AIModel model = kx_ai::ai_train_model(text, 8);
    const double build_s = seconds_since(build);
    std::printf("Short generations on a model of %zu contexts (trained in %.2f s):\n", model.contexts.size(),
                build_s);
    const int calls = 200000;
    size_t produced = 0;
    auto start = Clock::now();
    // Summing the sizes and printing the total gives each result a use, so the calls cannot be
    // optimized away.
    for (int i = 0; i < calls; ++i) produced += kx_ai::ai_generate_text_impl(false, "", model, 10, true, ",,,", 8).size();
    double s = seconds_since(start);
    std::printf("  no start text (drawn context), length 10: %.2f us a call (%zu characters)\n", s / calls * 1e6,
                produced);
    produced = 0;
    start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        // 37 shares no factor with 1,000,000, so the 200,000 calls start at different offsets
        // spread over the text rather than at one cached context. The highest possible offset,
        // 999,999, still leaves room for 8 characters.
        const std::string_view from(text.data() + (static_cast<size_t>(i) * 37) % 1000000, 8);
        produced += kx_ai::ai_generate_text_impl(true, from, model, 10, true, ",,,", 8).size();
    }
    s = seconds_since(start);
    std::printf("  with an 8-character start text, length 10: %.2f us a call (%zu characters)\n", s / calls * 1e6,
                produced);
}

void bench_jobs(const std::string& text) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/corvel-ai-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    const std::string training = std::string(folder) + "/train.txt";
    {
        std::FILE* f = std::fopen(training.c_str(), "wb");
        if (f == nullptr) return;
        // The text must hold at least 256 KB; main passes the 16 MB one. Closing the file flushes
        // it before any job opens it.
        std::fwrite(text.data(), 1, 256 * 1024, f);
        std::fclose(f);
    }
    // "All" is the engine's own pool: one worker fewer than the hardware threads.
    const size_t all = kx_ai::ai_pool_worker_count(std::thread::hardware_concurrency());
    std::printf("Job throughput (each job: read a 256 KB file, train order 3, generate 200 characters;\n"
                "%u hardware threads, so the engine's pool has %zu workers):\n",
                std::thread::hardware_concurrency(), all);
    double single = 0;
    std::vector<size_t> counts = {1, 2, 4, all};
    // std::unique drops only neighbouring duplicates, so the counts are sorted first. With five
    // hardware threads, 1, 2, 4, 4 becomes 1, 2, 4. Sorting also puts the single worker first,
    // whose rate the others are compared with.
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    for (size_t workers : counts) {
        const int jobs = 400;
        kx_ai::AIRequest request;
        // The other fields keep their defaults: no start text, order 3, nothing saved, so each job
        // trains from the file and then generates.
        request.filePath = training;
        request.length = 200;
        // Built before the clock starts, so creating the threads is mostly left out of the rate.
        // The pool is destroyed at the end of each round, which joins its workers before the next
        // size is measured.
        kx_ai::AIThreadPool pool(workers);
        const auto start = Clock::now();
        std::vector<std::future<kx_ai::AIJobResult>> futures;
        futures.reserve(jobs);
        // The lambda holds its own copy of the request, so the jobs share no record while they
        // run.
        for (int i = 0; i < jobs; ++i) futures.push_back(pool.submit([request] { return kx_ai::ai_execute_request(request); }));
        size_t ok = 0;
        // get() blocks until its job is done, so after this loop the whole batch has finished and
        // the time covers all 400 jobs. Each success adds 1.
        for (auto& f : futures) ok += f.get().success;
        const double s = seconds_since(start);
        const double rate = jobs / s;
        if (workers == 1) single = rate;
        std::printf("  %2zu worker%s: %7.1f jobs/s (x%.2f), %zu of %d succeeded\n", workers, workers == 1 ? " " : "s",
                    rate, single > 0 ? rate / single : 0.0, ok, jobs);
    }
    std::remove(training.c_str());
    // rmdir removes only an empty folder, so the training file has to go first.
    rmdir(folder);
}

}  // namespace

int main() {
    const std::string sixteen_mb = synthetic_prose(16u << 20, 1);
    // A prefix of the large text, so both sizes share one vocabulary and differ mainly in length.
    const std::string one_mb = sixteen_mb.substr(0, 1u << 20);
    bench_training(one_mb, sixteen_mb);
    bench_generation(sixteen_mb);
    bench_million_contexts();
    bench_jobs(sixteen_mb);
    return 0;
}
