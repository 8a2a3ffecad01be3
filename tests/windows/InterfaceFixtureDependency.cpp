// A companion DLL of the build: importing it makes a module depend on a file Windows lacks.
extern "C" __declspec(dllexport) int FixtureDependencyValue() {
    return 7;
}
