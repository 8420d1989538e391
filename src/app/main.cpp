#include "app/Startup.h"

#include <memory>

#include "core/ClientConfig.h"

int main(int argc, char** argv)
{
    // The data module owns the session objects; the configuration is the first of them.
    std::unique_ptr<TClientConfig> config;
    TStartupSteps steps;
    steps.CreateDataModule = [&config] {
        config = std::make_unique<TClientConfig>();
        config->Load();
    };
    return RunProgram(argc, argv, steps);
}
