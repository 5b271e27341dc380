// The program's entry point.
#include "Application.h"

int main() {
    return Framework::Application::GetInstance().Run();
}
