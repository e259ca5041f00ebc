// Requests: the three modes, their messages and what each one saves.
#include "ai/ai_request.hpp"
#include "tests/ai/model_fixtures.hpp"

using namespace ai_test;

namespace {

// Each test gets its own temporary folder, so model files saved by one test are never seen by
// another.
class AiRequest : public ::testing::Test {
  protected:
    // Must stay declared before training: members are initialised in declaration order, and the
    // initialiser of training already writes into this folder.
    TempDir dir;
    // Every window of order 3 is unique: generation retraces the text.
    std::string training = dir.write("train.txt", "abcdefgh");
};

// Each request fails at a different point, and the exact message is compared because it names the
// path involved. The first case is a default request, which shows that training is the mode when
// no flag is set.
TEST_F(AiRequest, Messages) {
    struct Case {
        const char* name;
        kx_ai::AIRequest request;
        std::string message;
    };
    // Starts from a default request and lets the callback change a few fields, so each case lists
    // just what sets it apart from the defaults.
    auto make = [](auto&& fill) {
        kx_ai::AIRequest r;
        fill(r);
        return r;
    };
    // An empty name gives the temporary folder itself with a trailing slash: a path that exists
    // but cannot be opened as a file, neither for reading nor for writing.
    const std::string folder = dir.file("");
    const Case cases[] = {
        {"training without a file", {}, "filePath is required for training"},
        {"retraining without a file", make([](auto& r) { r.retraining = true; }), "filePath is required for retraining"},
        {"skipping without a model",
         make([](auto& r) { r.skipTraining = true; }),
         "Either model or modelPath must be provided when skipTraining is true"},
        {"missing training file", make([&](auto& r) { r.filePath = dir.file("none.txt"); }),
         "Cannot open file: " + dir.file("none.txt")},
        {"training file is a folder", make([&](auto& r) { r.filePath = folder; }), "Cannot open file: " + folder},
        {"missing retraining file",
         make([&](auto& r) {
             r.retraining = true;
             r.filePath = dir.file("none.txt");
         }),
         "Cannot open file: " + dir.file("none.txt")},
        {"missing model file",
         make([&](auto& r) {
             r.skipTraining = true;
             r.modelPath = dir.file("none.model");
         }),
         "Cannot open file: " + dir.file("none.model")},
        {"model file cannot be written",
         make([&](auto& r) {
             // The training file is readable here, so the failure comes from saving the model and
             // not from the input.
             r.filePath = training;
             r.saveModel = true;
             r.modelPath = folder;
         }),
         "Cannot open file for writing: " + folder},
        {"retrained model cannot be written",
         make([&](auto& r) {
             r.retraining = true;
             r.filePath = training;
             r.saveModel = true;
             r.modelPath = dir.file("no/such/folder/m");
         }),
         "Cannot open file for writing: " + dir.file("no/such/folder/m")},
    };
    for (const Case& c : cases) {
        const kx_ai::AIJobResult result = kx_ai::ai_execute_request(c.request);
        EXPECT_FALSE(result.success) << c.name;
        EXPECT_EQ(result.error, c.message) << c.name;
        EXPECT_EQ(result.text, "") << c.name;
        // Holds for the failed saves too: a model that was trained but could not be written is not
        // handed back.
        EXPECT_TRUE(result.model.contexts.empty()) << c.name;
    }
}

// The reader throws std::out_of_range for a count beyond 64 bits. A request must turn that into a
// failed result whose error keeps the exception's text, here recognised by the offending digits.
TEST_F(AiRequest, FailuresOfTheModelCarryTheirOwnText) {
    kx_ai::AIRequest overflow;
    overflow.skipTraining = true;
    overflow.modelPath = dir.write("big.model", "ab|c:99999999999999999999");
    const kx_ai::AIJobResult read = kx_ai::ai_execute_request(overflow);
    EXPECT_FALSE(read.success);
    EXPECT_NE(read.error.find("99999999999999999999"), std::string::npos) << read.error;

    kx_ai::AIRequest negative;
    negative.filePath = training;
    // The start text matters: without one, generation accepts a negative order and just draws a
    // context.
    negative.hasInput = true;
    negative.inputText = "abc";
    negative.order = -1;
    const kx_ai::AIJobResult generated = kx_ai::ai_execute_request(negative);
    EXPECT_FALSE(generated.success);
    EXPECT_FALSE(generated.error.empty());
}

TEST_F(AiRequest, TrainingAndGeneration) {
    kx_ai::AIRequest request;
    request.filePath = training;
    request.hasInput = true;
    request.inputText = "zzabc";
    request.length = 7;
    request.hasModel = true;  // ignored in this mode
    // If this model were used, "abc" would be followed by X and the text would begin "zzabcX".
    request.model = model_of({{"abc", {{"X", 1}}}});
    request.saveModel = true;
    request.modelPath = dir.file("saved.model");
    const kx_ai::AIJobResult result = kx_ai::ai_execute_request(request);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.error, "");
    // Seven steps after "zzabc": d, e, f, g, h, then a and b, because the trained text wraps round
    // to its beginning.
    EXPECT_EQ(result.text, "zzabcdefghab");
    // The request leaves order unset, so this comparison also pins the default order at 3.
    const Counts trained = counts_of(kx_ai::ai_train_model("abcdefgh", 3));
    EXPECT_EQ(counts_of(result.model), trained);
    kx_ai::AIModel saved;
    ASSERT_TRUE(kx_ai::ai_load_model_from_path(saved, request.modelPath));
    EXPECT_EQ(counts_of(saved), trained);
}

TEST_F(AiRequest, DefaultSeparatorNeverStopsATrainedModel) {
    dir.write("commas.txt", ",,,,,,");
    kx_ai::AIRequest request;
    request.filePath = dir.file("commas.txt");
    request.length = 20;
    const kx_ai::AIJobResult result = kx_ai::ai_execute_request(request);
    ASSERT_TRUE(result.success);
    // With no start text the context ",,," is drawn and kept in the output, then 20 commas follow:
    // 3 + 20 = 23.
    EXPECT_EQ(result.text, std::string(23, ','));
    // Now the first successor equals the separator, so generation stops at once and leaves just
    // the drawn context.
    request.separator = ",";
    EXPECT_EQ(kx_ai::ai_execute_request(request).text, ",,,");
}

TEST_F(AiRequest, RetrainingAddsTheStartTextAndGeneratesNothing) {
    kx_ai::AIRequest request;
    request.retraining = true;
    // The model file does not exist yet, so if skipping won, the request would fail to open it.
    request.skipTraining = true;  // retraining wins
    request.filePath = training;
    request.hasInput = true;
    request.inputText = "xyz";
    request.order = 2;
    request.saveModel = true;
    request.modelPath = dir.file("retrained.model");
    const kx_ai::AIJobResult result = kx_ai::ai_execute_request(request);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.text, "");
    // The start text is joined to the file's text with a line feed and trained as one text, so
    // windows spanning the join, such as "h\n", are counted too.
    const Counts want = counts_of(kx_ai::ai_train_model("abcdefgh\nxyz", 2));
    EXPECT_EQ(counts_of(result.model), want);
    kx_ai::AIModel saved;
    ASSERT_TRUE(kx_ai::ai_load_model_from_path(saved, request.modelPath));
    // The line feed in the training text splits lines of the file, so only
    // compare what the file form keeps: contexts and successors without it.
    for (const auto& [context, successors] : want) {
        // The loop runs over the wanted contexts and not the saved ones, because a context such as
        // "\nx" is split on writing and loads back as an extra "x".
        if (context.find('\n') != std::string::npos) continue;
        for (const auto& [successor, count] : successors) {
            // Skipped before the look-up: "gh" is followed by nothing but the line feed, so its
            // line breaks right after the bar and the context is absent from the loaded model.
            if (successor == "\n") continue;
            ASSERT_NE(saved.contexts.find(context), nullptr) << context;
            EXPECT_EQ(*saved.contexts.find(context)->find(successor), count);
        }
    }
}

TEST_F(AiRequest, SkipTrainingUsesAndSavesTheGivenModel) {
    const Counts chain = {{"ab", {{"cd", 1}}}, {"bcd", {{"!", 1}}}, {"d!", {{"?", 5}}}};
    kx_ai::AIRequest request;
    request.skipTraining = true;
    request.hasModel = true;
    request.model = model_of(chain);
    request.hasInput = true;
    request.inputText = "ab";
    request.order = 2;
    // Length counts successors, not characters: "cd" and "!" are two steps but add three
    // characters. After "cd" the context is "b" + "cd", which is why the chain has an entry for
    // "bcd".
    request.length = 2;
    request.saveModel = true;
    request.modelPath = dir.file("given.model");
    kx_ai::AIJobResult result = kx_ai::ai_execute_request(request);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.text, "abcd!");
    EXPECT_EQ(counts_of(result.model), chain);
    kx_ai::AIModel saved;
    ASSERT_TRUE(kx_ai::ai_load_model_from_path(saved, request.modelPath));
    // Nothing in this chain contains a bar, colon, comma or line feed, so the file form keeps it
    // whole and the comparison can be exact.
    EXPECT_EQ(counts_of(saved), chain);

    // From the file instead, and without a model path to save to.
    request.hasModel = false;
    // Cleared so that the expected text can come from the file alone.
    request.model = kx_ai::AIModel{};
    request.saveModel = true;
    // The same path is both the source and the save target, and the request must still succeed.
    request.modelPath = dir.file("given.model");
    result = kx_ai::ai_execute_request(request);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.text, "abcd!");
    EXPECT_EQ(counts_of(result.model), chain);

    request.hasModel = true;
    request.model = model_of(chain);
    // An empty path with saveModel set is not an error when the model is given, unlike a path that
    // cannot be written.
    request.modelPath = "";
    result = kx_ai::ai_execute_request(request);
    EXPECT_TRUE(result.success) << result.error;
}

}  // namespace
