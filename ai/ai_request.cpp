// ai_request.cpp: carrying out a request.
#include "ai/ai_request.hpp"

#include <new>
#include <stdexcept>

#include "ai/ai_failure.hpp"
#include "lua_common/failure_text.hpp"

namespace kx_ai {
namespace {

// A failure of the request with the message scripts see.
struct RequestFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The caller supplies the message for an empty path, so training and retraining share this reader
// while each names its own mode. Failures are thrown, and ai_execute_request turns them into the
// error text.
std::string read_training_text(const std::string& path, const char* missing_path_message) {
    if (path.empty()) throw RequestFailure(missing_path_message);
    std::string text;
    if (!ai_read_file(path, text)) throw RequestFailure("Cannot open file: " + path);
    return text;
}

void save_if_asked(const AIRequest& request, const AIModel& model) {
    // Asking to save without a modelPath is not an error: the step is skipped and the request can
    // still succeed.
    if (!request.saveModel || request.modelPath.empty()) return;
    // A failed write fails the whole request. Text already generated is dropped with it, because
    // ai_execute_request then returns a fresh record.
    if (!ai_save_model_to_path(model, request.modelPath)) {
        throw RequestFailure("Cannot open file for writing: " + request.modelPath);
    }
}

std::string generate(const AIRequest& request, const AIModel& model) {
    return ai_generate_text_impl(request.hasInput, request.inputText, model, request.length, true,
                                 request.separator, request.order);
}

void retrain(const AIRequest& request, AIJobResult& result) {
    std::string text = read_training_text(request.filePath, "filePath is required for retraining");
    if (request.hasInput) {
        // The newline keeps the file's last characters and the start text from running together.
        // It is added even when inputText is empty, as long as hasInput is set.
        text += '\n';
        text += request.inputText;
    }
    result.model = ai_train_model(text, request.order);
    save_if_asked(request, result.model);
}

void generate_only(const AIRequest& request, AIJobResult& result) {
    // A model passed in wins over modelPath, which then serves only as the place to save to.
    if (request.hasModel) {
        result.model = request.model;
    } else {
        if (request.modelPath.empty()) {
            throw RequestFailure("Either model or modelPath must be provided when skipTraining is true");
        }
        if (!ai_load_model_from_path(result.model, request.modelPath)) {
            throw RequestFailure("Cannot open file: " + request.modelPath);
        }
    }
    // Generation reads result.model, so a passed model and a loaded one take the same path from
    // here on.
    result.text = generate(request, result.model);
    save_if_asked(request, result.model);
}

void train_and_generate(const AIRequest& request, AIJobResult& result) {
    result.model = ai_train_model(read_training_text(request.filePath, "filePath is required for training"),
                                  request.order);
    result.text = generate(request, result.model);
    save_if_asked(request, result.model);
}

}  // namespace

AIJobResult ai_execute_request(const AIRequest& request) {
    corvel::FailureText failure;
    try {
        // Made inside the try, so that a failure releases whatever the run
        // had built before the message is made.
        AIJobResult result;
        // The order of the tests matters: with both flags set, retraining wins and skipTraining is
        // ignored.
        if (request.retraining) {
            retrain(request, result);
        } else if (request.skipTraining) {
            generate_only(request, result);
        } else {
            train_and_generate(request, result);
        }
        // Set last, after any saving, so success means that every step went through.
        result.success = true;
        return result;
    } catch (const std::exception& e) {
        // The message is kept in a variable declared outside the try, since it is needed after the
        // handler has ended and the exception is gone.
        failure = corvel::describe_failure(e, kNotEnoughMemory);
    }
    // A new record has success false and an empty text and model, so no partial output reaches the
    // caller.
    AIJobResult failed;
    if (failure.fixed != nullptr) {
        try {
            failed.error = failure.fixed;
        } catch (const std::bad_alloc&) {
            // No memory even for the message: the failure goes without one.
        }
    } else {
        failed.error = std::move(failure.copied);
    }
    return failed;
}

}  // namespace kx_ai
