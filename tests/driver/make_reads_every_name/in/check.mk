include rule.d
%::
	$(info made [$@] from [$^])
	@:
