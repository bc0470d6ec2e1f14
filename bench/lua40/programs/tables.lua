-- A table made on every method call: a constructor with fields, a method
-- called on it, its fields read back.
Account = {}
function Account.new(owner, balance)
  return {owner = owner, balance = balance, deposit = Account.deposit, report = Account.report}
end
function Account:deposit(v)
  self.balance = self.balance + v
  return self
end
function Account:report()
  return {owner = self.owner, balance = self.balance, limit = 100}
end
local total = 0
for i = 1, 1000000 do
  local a = Account.new("me", i)
  local r = a:deposit(10):report()
  total = total + r.balance + r.limit
end
print(total)
