// A lock library that lacks three of the four entry points, for the loader's message test.
extern "C" __attribute__((visibility("default"))) int wlIsItemDisabled(int item) {
    return item == 5 ? 7 : 0;
}
