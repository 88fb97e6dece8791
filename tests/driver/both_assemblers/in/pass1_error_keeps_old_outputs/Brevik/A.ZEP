old object
