// The runtime's console helper for command-line tools.
#include "NNInference/NNInference.h"

#include "NNInference/nn_error_log.h"

#include <iostream>

void OCLConsoleMessage(std::string message)
{
    std::cout << message << "\n";
    std::cout.flush();
    std::cout << oclErrorLog.text() << "\n";
    std::cout.flush();
    // Holds the console open until the user has read the text.
    int answer = 0;
    std::cin >> answer;
    oclErrorLog.clear();
}
