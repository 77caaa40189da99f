#include "tests/NNInference/model_fuzz_input.h"

#include "NNInference/NNModel.h"
#include "NNInference/nn_error_log.h"

#include <sstream>
#include <string>

bool readAndSizeModel(cl_context context, cl_device_id device, const uint8_t* data, size_t size)
{
    NNModel model;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    bool ok = model.loadModelFromStream(context, device, stream);
    if (ok) {
        model.setInputsSizes({{8, 8, 3}});
        ok = model.calculateImageSizes(context, device, 3, false);
    }
    oclErrorLog.clear();
    return ok;
}
