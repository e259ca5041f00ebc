// ai_request.hpp: one run of training and/or generation as a record, and
// the function that carries it out, on the script thread or on a worker.
#pragma once

#include <cstdint>
#include <string>

#include "ai/ai_model.hpp"

namespace kx_ai {

struct AIRequest {
    bool hasInput = false;      // a start text was given
    std::string inputText;
    bool retraining = false;    // train from the file (and the start text), generate nothing
    bool skipTraining = false;  // generate from `model` or from the file at modelPath
    bool hasModel = false;
    AIModel model;
    bool saveModel = false;     // write the model to modelPath when that is not empty
    std::string filePath;       // the training text
    std::string modelPath;
    int32_t length = 100;
    std::string separator = ",,,";
    int32_t order = 3;
};

struct AIJobResult {
    bool success = false;
    std::string text;
    AIModel model;
    std::string error;  // set only when success is false
};

// Retraining when `retraining` is set, else generation alone when
// `skipTraining` is set, else training from filePath and generation. Never
// throws: every failure, memory included, becomes `error`.
AIJobResult ai_execute_request(const AIRequest& request);

}  // namespace kx_ai
