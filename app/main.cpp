#include "vergas_e.h"

int main()
{
    return runVergas();
}
