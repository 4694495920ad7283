/*
 * Defines the shared store description, all zero until an image fills it.
 */
#include "forms/form_store.h"

FormStore gFormStore = {};
