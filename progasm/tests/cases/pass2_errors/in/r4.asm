 org
