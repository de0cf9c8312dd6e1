// Command-line host: a thin shell over the C entry point.
#include <iostream>

int main() {
    std::cout << "wcorvelin\n";
    return 0;
}
